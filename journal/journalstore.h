#pragma once

#include "journal/autoprints.h"
#include "journal/fiscaltasks.h"
#include "journal/newrows.h"
#include "providers/transactioninfo.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSqlQuery;

// The statements of the journal (db_local.sqlite in home + "/Zovar") on one connection. A store
// belongs to the thread that uses it: every thread that talks to the journal has a store of its
// own, and the store's connection goes away with it, on that thread.
//
// Each statement returns what it found or changed; a statement that fails leaves its reason in
// failures() and returns "none" (or false, or an empty list).
class JournalStore
{
public:
    static constexpr int defaultBusyTimeoutMs = 10000;

    // One journal row as the window needs it for printing.
    struct Row
    {
        int id = 0;
        QString provider;
        qint64 trId = 0;
        int isPrinted = 0;
        bool awaiting = false; // its fiscal task waits for the register's answer
        double amount = 0.0;
        QString clients;
        QString reference; // alter_control; empty where the row was not read from the journal
    };

    // A row kept from automatic printing (held_rows): why, the amount as written, the total a
    // receipt would carry (none when the amount cannot be read), and the row of the same Contact
    // operation taken before (0 when that row was cleared).
    struct Held
    {
        int rowId = 0;
        QString amountText;
        Amount::Problem problem = Amount::Problem::None;
        std::optional<qint64> totalKop;
        std::optional<int> sameAs;
    };

    struct Failure
    {
        QString reason; // as SQLite gave it
        QString statement; // the statement that failed; empty for the connection itself
    };

    // busyTimeoutMs: how long a statement waits for another connection's write lock.
    explicit JournalStore(int busyTimeoutMs = defaultBusyTimeoutMs);
    ~JournalStore();

    JournalStore(const JournalStore &) = delete;
    JournalStore &operator=(const JournalStore &) = delete;

    static QString journalFolder();
    static QString journalFile();

    // Refuses the journal to every store of this process from now on: a journal found damaged is
    // not written to, and what comes in waits where it is. why is the cashier's text.
    static void refuse(const QString &why);
    // Why the journal is refused; empty when it is not.
    static QString refusal();

    // Opens the journal (creating its folder, file and table when missing); true at once when it
    // is open already. False when the journal is refused, or is of an earlier version and could
    // not be copied before its upgrade. A failed attempt keeps its connection name until the
    // store goes; the next attempt takes a new one.
    bool open();
    bool isOpen() const;
    // The journal's version after opening; a journal of a newer program is opened read-only.
    int version() const { return m_version; }
    bool isReadOnly() const { return m_readOnly; }
    // Why the journal is not at the current version (a failed step, a newer program); empty
    // when it is.
    QString schemaProblem() const { return m_schemaProblem; }
    // The fiscal tasks and what is to be printed without the cashier, on this store's
    // connection.
    FiscalTasks fiscalTasks() const;
    AutoPrints autoPrints() const;
    // The store's connection, for reads that have classes of their own (a search).
    QSqlDatabase database() const { return m_db; }
    // The statements of the latest call that failed, in order; empty when all of them ran.
    QList<Failure> failures() const { return m_failures; }

    // The table as it stands, the index on id when it is missing, and the two lookup indexes.
    bool createTable();
    // Drops the table with every row and creates it again, and empties the other tables; the ids
    // start over. underLock runs first, while this connection holds the write lock: when it
    // returns false, nothing is cleared.
    bool clear(const std::function<bool()> &underLock = {});

    // The new row's id; none when the row was not written. day is the operation's date. A Contact
    // record's file identity is stored with it, and so is its receipt's entry when it is to be
    // printed automatically.
    std::optional<int> insert(const TransactionInfo &info, const QDate &day,
                              bool autoPrint = false);
    using NewRow = NewRows::Row;
    // Many rows in one transaction: the new ids in order, 0 for a row skipped because its
    // transfer or Contact file is in the journal already (when skipTaken); none when nothing
    // was written.
    std::optional<QList<int>> insertAll(const QList<NewRow> &rows, bool autoPrint,
                                        bool skipTaken = true);
    // The rows the latest insert() or insertAll() held instead of printing them by themselves.
    QList<NewRows::Hold> holds() const { return m_holds; }
    // Whether a row is held, and why; none when it is not, or the journal could not be asked
    // (failures()).
    std::optional<Held> held(int rowId);
    // Whether the Contact operation of a file with these bytes is in the journal; none when the
    // journal could not be asked.
    std::optional<bool> isContactTaken(const QByteArray &sha256);
    // Whether a Unistream row with this transfer id is in the journal.
    bool isUnistreamTaken(quint64 trId);

    // Each returns whether a row changed.
    bool setFiskalCheckFName(int id, const QString &fName);
    bool markPrinted(int id, bool isPrinted);

    // A column of one row (empty text for NULL); none when there is no such row.
    std::optional<QString> fiskalMark(int id);
    std::optional<QString> fiskalDocId(int id);
    std::optional<QString> command(int id);
    std::optional<Row> row(int id);
    // The newest fiscal task of a row (0 when it has none).
    std::optional<int> newestFiscalTask(int rowId);

    // Rows that have a transfer id; none when the journal could not be asked.
    std::optional<int> transactionCount();
    // The task names of the rows that wait for the register's answer, oldest first.
    QStringList awaitingAnswer();

    // Fills the fiscal mark and document number of the row whose task name is fName and
    // releases the row from waiting, in one transaction with the task's own record. Returns the
    // id of the row that took the data, or none (nothing matched, or nothing was committed:
    // failures()).
    std::optional<int> saveFiskalInfo(const QString &fName, const QString &docId,
                                      const QString &mark);

private:
    bool exec(QSqlQuery &query);
    bool exec(QSqlQuery &query, const QString &statement);
    void fail(const QSqlQuery &query);
    std::optional<QString> text(int id, const QString &column);
    void takeFailures(const NewRows &rows);
    void upgrade();
    void openReadOnly();

    int m_busyTimeoutMs;
    QSqlDatabase m_db;
    QStringList m_names; // every connection this store registered
    QList<Failure> m_failures;
    QList<NewRows::Hold> m_holds;
    int m_version = 0;
    bool m_readOnly = false;
    QString m_schemaProblem;
};
