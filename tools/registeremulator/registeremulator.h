#pragma once

#include "registerstate.h"
#include "registertask.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

// A stand-in for the cash-register server: it watches the shared folder (and the cashiers'
// subfolders one level below it) for print tasks, checks each strictly, "prints" it into a
// text journal on an emulated register with a shift, answers fiscal receipts with a fiscal
// mark and document number, and removes the task.
//
// A task that fails its check, or that the register refuses (no open shift, a fault injected
// on purpose), is logged as "Task refused: <path>: <reason>", gets no answer and is renamed to
// "<task>.refused" beside it, so that it is kept for a look but never taken again.
class RegisterEmulator : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        None,
        NoAnswer, // a fiscal receipt is printed but never answered
        MalformedAnswer, // the answer's XML is cut short
        Refuse, // any task is refused as the register would on an error
    };

    struct Options
    {
        QString sharedFolder;
        QString journalFolder; // journal, saved slips and the register's state
        bool shiftOpen = false; // open a shift at start when none is open
        int answerDelayMs = 0;
        // Each answer opened under its final name, written 100-500 ms later: a slow writer.
        bool answerInSteps = false;
        int pollIntervalMs = 1000;
        Fault fault = Fault::None;
        int faultCount = 0; // how many tasks the fault hits; 0 means every one it fits
    };

    // "none", "no-answer", "malformed-answer", "refuse".
    static bool parseFault(const QString &name, Fault *fault);

    explicit RegisterEmulator(const Options &options, QObject *parent = nullptr);

    // Creates the folders, loads the register's state and starts watching. False, with the
    // reason logged, when the emulator cannot work.
    bool start();

    bool isShiftOpen() const { return m_state.shiftOpen; }
    int shiftNumber() const { return m_state.shiftNumber; }
    quint64 lastFiskalDocId() const { return m_state.lastDocId; }
    QString journalFile() const;
    QString stateFile() const;

public slots:
    // One pass over every task that is there now.
    void scan();

signals:
    void taskExecuted(const QString &path);
    void taskRefused(const QString &path, const QString &reason);
    void answerOpened(const QString &answerPath); // in steps: there, still empty
    void answerWritten(const QString &answerPath);

private:
    QStringList taskFolders() const;
    void processTask(const QString &path);
    QString shiftRefusal(RegisterTask::Kind kind) const;
    void execute(const QString &path, const RegisterTask &task);
    void refuse(const QString &path, const QString &reason);
    bool consumeFault(Fault fault);
    void answer(const QString &path, quint64 docId, const QString &mark);
    void writeAnswer(const QString &answerPath, const QByteArray &content);
    void writeAnswerInSteps(const QString &answerPath, const QByteArray &content);
    QString saveSlip(const QString &path, const QString &html);
    QString shiftSummary() const;
    void appendJournal(const QString &text);
    QString header(const QString &path, const QString &what) const;

    Options m_options;
    RegisterState m_state;
    int m_faultsLeft = -1;
    QFileSystemWatcher m_watcher;
    QTimer m_pollTimer;
    QTimer m_scanSoon;
    QSet<QString> m_stuck; // executed or refused, but the file would not go away
    QSet<QString> m_unreadable; // reported once, tried again on every pass
};
