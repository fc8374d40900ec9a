#pragma once

#include "journal/deskhealth.h"
#include "ui/healthicon.h"

#include <QWidget>

class QLabel;
class QTimer;

// The status bar's health line: four small pictures, each with the detail in its tool tip and
// its short name ("БД", "ККМ 2", "Папка", "INI") as its accessible name. The stack of discs is the
// databases: the transfer database and the journal with its newest copy; the slip the register
// server (with the number of fiscal receipts it has not answered), the folder the shared
// folder, the gear the settings file. Green is in order,
// yellow wants a look, red is out of order, grey not yet looked at.
class HealthLine : public QWidget
{
    Q_OBJECT
public:
    using State = HealthIcon::State;

    explicit HealthLine(QWidget *parent = nullptr);

    // How long a receipt may wait for its answer before the register part turns yellow.
    void setAnswerWait(int ms);
    // "unknown", "ok", "warning", "failure": the "health" property of each part.
    static QString stateName(State state);

public slots:
    void showHealth(const DeskHealth &health);

private:
    void showRegister();
    void showDatabases();
    static void paint(QLabel *label, HealthIcon::Glyph glyph, State state, const QString &word,
                      const QString &tip);

    DeskHealth m_health;
    int m_answerWaitMs = 60000;
    QLabel *m_transfers;
    QLabel *m_register;
    QLabel *m_folder;
    QLabel *m_settings;
    QTimer *m_tick; // the waiting receipts' age, while there are any
};
