#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The fiscal receipt tasks of the journal (the fiscal_tasks table), on the connection of one
// journal store. A task is recorded, together with its row's task name, before its file is
// written: whatever point a crash hits, the register's answer finds its row, and a row whose
// receipt may be at the register is never taken for one that was not printed.
class FiscalTasks
{
public:
    enum class Kind { Sale, Return };

    // A task that waits for the register's answer. Tasks of journals older than the table are
    // known by their row's task name alone; their folder is empty (the shared folder itself).
    struct Waiting
    {
        QString name;
        QString folder;
        int rowId = 0;
        // Its file was confirmed on disk; a task recorded before a crash may have none.
        bool confirmed = true;
        QDateTime created;
        bool sale = true; // or a return
        // Its whole file lay under the part name, about to be renamed into place.
        bool staged = false;
        // The run of the program that recorded it; 0 for tasks of programs that kept no runs.
        qint64 run = 0;
        // When its file was written, by the file system's clock; invalid when not known.
        QDateTime fileTime;
    };

    // What storing an answer did.
    struct Saved
    {
        bool committed = false; // the fiscal data is in the journal file
        std::optional<int> rowId; // the row that took the data (and is released from waiting)
    };

    // A fiscal document of a row as the table keeps it: a sale or a return, sent when, and what
    // the register answered (nothing yet while it waits, nothing ever for one that failed).
    struct Document
    {
        Kind kind = Kind::Sale;
        QDateTime created;
        QDateTime answered;
        QString mark;
        QString docId;
        bool failed = false;
    };

    explicit FiscalTasks(const QSqlDatabase &db);

    // A new start of the program on this journal; its number, or none when it cannot be kept.
    std::optional<qint64> startRun();
    // Records a task of row rowId before its file exists and points the row at it, in one
    // transaction. Returns the row's previous task name (empty when none), or none when nothing
    // could be recorded (nameTaken() then tells whether the journal knew the name already).
    std::optional<QString> record(int rowId, Kind kind, const QString &name, const QString &folder,
                                  qint64 totalKop, qint64 run = 0);
    bool nameTaken() const { return m_nameTaken; }
    // The task's whole file lies under its part name, written at fileTime by the file system's
    // clock, and is about to be renamed into place: after a crash the part file, or its absence,
    // tells whether the register can have it.
    bool markStaged(const QString &name, const QDateTime &fileTime);
    // The task's file is on disk whole: the task is confirmed, and the row marked as printed (a
    // sale) or not (a return), in one transaction.
    bool confirm(int rowId, const QString &name, bool printed);
    // The task's file could not be written: the task failed and the row points again at the task
    // it waited for before.
    bool fail(int rowId, const QString &name, const QString &previousName);
    // Every fiscal task of a row, oldest first; none when the table cannot be read.
    std::optional<QList<Document>> documents(int rowId);
    // The newest answered sale among documents; none when there is none.
    static std::optional<Document> latestSale(const QList<Document> &documents);
    // Tasks that wait for an answer, oldest first.
    std::optional<QList<Waiting>> waiting();
    // Stores the fiscal data an answer gave task name, in one transaction: on the task, and on
    // the row that waits for this task (its mark, number and printed state), with the row's slip
    // entry when its slip is to be printed automatically.
    Saved saveAnswer(const QString &name, const QString &docId, const QString &mark,
                     bool autoSlip = false);

    // Why the last call failed, and the statement that failed.
    QString lastError() const { return m_error; }
    QString lastStatement() const { return m_statement; }

private:
    bool exec(QSqlQuery &query);
    // Clears the last error and begins a transaction that writes.
    bool begin();
    bool commitOrRollBack(bool done);

    QSqlDatabase m_db;
    QString m_error;
    QString m_statement;
    bool m_nameTaken = false;
};
