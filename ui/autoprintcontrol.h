#pragma once

#include <QMessageBox>
#include <QObject>

#include <functional>

class QAction;
class QUnistreamDB;

// The cashier's side of printing without being asked: the window's two switches reach the worker
// whichever way they change, and a burst of new operations is put to the cashier as one question.
class AutoPrintControl : public QObject
{
    Q_OBJECT
public:
    using AskFunction = std::function<QMessageBox::StandardButton(
            QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons)>;

    AutoPrintControl(QUnistreamDB *worker, QAction *receipts, QAction *slips, AskFunction ask,
                     QObject *parent = nullptr);

    // Hands the switches' current state to the worker.
    void apply();
    // The program ends: a burst question still open is left unanswered, so its operations stay
    // held and are asked about at the next start.
    void stop() { m_stopping = true; }

private:
    void askAboutBurst(int count, int lastRowId);

    QUnistreamDB *m_worker;
    QAction *m_receipts;
    QAction *m_slips;
    AskFunction m_ask;
    bool m_stopping = false;
};
