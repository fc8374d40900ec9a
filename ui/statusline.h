#pragma once

#include "journal/deskhealth.h"

#include <QObject>
#include <QString>

class HealthLine;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

// What the window's status bar shows: the cashier, the latest message (for a while), the health
// line and the progress of an update download.
class StatusLine : public QObject
{
    Q_OBJECT
public:
    explicit StatusLine(QStatusBar *bar);

    void showCashier(const QString &text);
    // The message stays for timeoutMs, then the line is cleared.
    void showMessage(const QString &text, int timeoutMs);
    void showProgress(int percent);
    void hideProgress();
    void showHealth(const DeskHealth &health);

private:
    QLabel *m_cashier;
    QLabel *m_message;
    HealthLine *m_health;
    QProgressBar *m_progress;
    QTimer *m_clear; // ends the passing message
};
