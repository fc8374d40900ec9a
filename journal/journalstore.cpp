/*
 * Keeps one SQLite connection to the desk's journal file and the rows of its transactions table.
 * open() checks a process-wide refusal, prepares owner-only files, reads the schema version
 * (reopening read-only for a newer journal), copies an older journal before upgrading it, sets WAL
 * with full sync, then creates the table and indexes and runs the schema steps. The other methods
 * run one statement each or hand the connection to NewRows, FiscalTasks or AutoPrints. Most calls
 * first empty m_failures and then record each failed statement's error and text there, so a caller
 * can tell a failure from an empty answer.
 */
#include "journal/journalstore.h"

#include "base/platform.h"
#include "base/uniqueclock.h"
#include "journal/journalbackups.h"
#include "journal/journalidentity.h"
#include "journal/journalschema.h"
#include "journal/searchindex.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// IF NOT EXISTS lets this statement run on every open, and again after clear drops the table.
const char *const tableStatement
        = "CREATE TABLE IF NOT EXISTS transactions(id       INTEGER PRIMARY KEY AUTOINCREMENT,"
          "datetime DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL,tr_id  integer,command text,"
          "summa   real,fio_from_to   text,provider   text,operation   text,is_printed   boolean,"
          "alter_control  text,fiskal_check_fname text,fiskal_mark text,fiskal_doc_id text);";

// Unique "LOCAL%1" names: two threads may register a connection in the same millisecond, and
// a reused name would silently replace the other thread's connection.
QString newConnectionName()
{
    // Each call registers a new Qt connection, and its name goes into m_names for the destructor.
    return QStringLiteral("LOCAL%1").arg(UniqueClock::nextMSecsSinceEpoch());
}

// Shared by every store in the process and guarded because stores open on different threads; a
// non-empty text blocks every later open().
QMutex refusalMutex;
QString refusalText;
} // namespace

// Passing an empty text lifts the refusal, since open() tests only for a non-empty one.
void JournalStore::refuse(const QString &why)
{
    QMutexLocker lock(&refusalMutex);
    refusalText = why;
}

QString JournalStore::refusal()
{
    QMutexLocker lock(&refusalMutex);
    return refusalText;
}

JournalStore::JournalStore(int busyTimeoutMs)
    : m_busyTimeoutMs(busyTimeoutMs)
{ }

// The handle is released before removeDatabase, which Qt expects to find the connection no longer
// in use. Every registered name is removed, because a store that was closed gets a new connection
// on its next open.
JournalStore::~JournalStore()
{
    m_db = QSqlDatabase();
    for (const QString &name : qAsConst(m_names))
        QSqlDatabase::removeDatabase(name);
}

QString JournalStore::journalFolder()
{
    return QDir::homePath() + QStringLiteral("/Zovar");
}

QString JournalStore::journalFile()
{
    return QStringLiteral("%1/%2").arg(journalFolder(), QStringLiteral("db_local.sqlite"));
}

// The refusal is checked before the already-open test, so a refusal also closes a connection that
// is already open.
bool JournalStore::open()
{
    m_failures.clear();
    const QString refused = refusal();
    if (!refused.isEmpty()) {
        m_db.close();
        m_failures.append({refused, QString()});
        return false;
    }
    if (m_db.isOpen())
        return true;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), newConnectionName());
    m_names << m_db.connectionName();
    // The operations and their fiscal marks are the desk user's alone (Unix): the folder 0700,
    // and a new journal 0600 from before SQLite's first byte; SQLite gives its -wal and -shm
    // files the journal's mode. Files of an earlier version are closed at the open.
    QString folderError;
    // A folder that cannot be made private only gives a warning; the open goes on.
    if (!Platform::makePrivateFolder(journalFolder(), &folderError))
        qWarning().noquote() << "Папка журнала:" << folderError;
    // The file is created before SQLite writes to it, so it has owner-only rights from its first
    // byte.
    if (!QFileInfo::exists(journalFile()))
        Platform::createPrivateFile(journalFile());
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        Platform::restrictToOwner(journalFile() + suffix);
    m_db.setDatabaseName(journalFile());
    // The worker and the window write the same file: wait for the other's lock, don't fail.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!m_db.open()) {
        m_failures.append({m_db.lastError().text(), QString()});
        return false;
    }
    // A journal of a newer program is read before anything writes to it, not even a pragma.
    const int found = JournalSchema::version(m_db);
    if (found > JournalSchema::currentVersion) {
        openReadOnly();
        if (m_db.isOpen())
            JournalIdentity::remember(m_db, journalFile());
        return m_db.isOpen();
    }
    // A journal with operations is copied whole before a step changes it; without the copy it
    // stays as it is, unopened, and the next open tries again.
    if (found < JournalSchema::currentVersion
        && m_db.tables().contains(QStringLiteral("transactions"))) {
        QString error;
        const std::optional<JournalBackups::Copy> copy
                = JournalBackups(journalFile())
                          .write(QDateTime::currentDateTime(), QStringLiteral("before-upgrade"),
                                 &error);
        if (!copy) {
            qCritical().noquote() << "Журнал не обновлён, копия не записана:" << error;
            m_failures.append(
                    {QStringLiteral("no copy before the upgrade: %1").arg(error), QString()});
            m_db.close();
            return false;
        }
        qInfo().noquote() << "Копия журнала перед обновлением:" << copy->path;
    }
    // A committed row must survive a crash or a power cut, and the file must never be damaged
    // by one.
    for (const QString &pragma : {QStringLiteral("PRAGMA journal_mode = WAL"),
                                  QStringLiteral("PRAGMA synchronous = FULL")}) {
        QSqlQuery q(m_db);
        q.prepare(pragma);
        q.exec();
    }
    // The schema steps require the version-1 table and indexes, so createTable must run first.
    // open returns true even when either fails; the reasons stay in failures and m_schemaProblem.
    createTable();
    upgrade();
    JournalIdentity::remember(m_db, journalFile());
    return true;
}

// Reopens the same connection name with QSQLITE_OPEN_READONLY. m_readOnly is set even when the
// reopen fails, and that error then goes into failures.
void JournalStore::openReadOnly()
{
    m_version = JournalSchema::version(m_db);
    m_schemaProblem = QStringLiteral("the journal is of version %1, newer than %2")
                              .arg(m_version)
                              .arg(JournalSchema::currentVersion);
    m_db.close();
    m_db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(m_busyTimeoutMs));
    m_readOnly = true;
    if (!m_db.open())
        m_failures.append({m_db.lastError().text(), QString()});
}

// On Failed the connection stays open, read-write, at the version the journal kept; on Newer it is
// reopened read-only.
void JournalStore::upgrade()
{
    const JournalSchema::Result result = JournalSchema::upgrade(m_db);
    m_version = result.version;
    if (result.outcome == JournalSchema::Outcome::Newer) {
        openReadOnly();
    } else if (result.outcome == JournalSchema::Outcome::Failed) {
        m_schemaProblem = result.reason;
        m_failures.append({result.reason, QString()});
    }
}

bool JournalStore::isOpen() const
{
    return m_db.isOpen();
}

// Empties m_failures, so clear has to save and restore its own. trans_id_desc is created without
// IF NOT EXISTS, so it is first looked up in sqlite_master. A failed index is recorded and the
// rest are still tried; the return value is false if any failed.
bool JournalStore::createTable()
{
    m_failures.clear();
    if (!m_db.isOpen())
        return false;
    qDebug() << "Create table";
    QSqlQuery q(m_db);
    if (!exec(q, QString::fromLatin1(tableStatement))) {
        qCritical() << "Не могу создать таблицу в локальной базе данных!" << q.lastError().text();
        return false;
    }
    bool created = true;
    if (!m_db.tables(QSql::AllTables).isEmpty()) {
        QSqlQuery exists(m_db);
        exists.prepare(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type='index' AND name='trans_id_desc'"));
        if (!exec(exists)) {
            created = false;
        } else if (!exists.next()) {
            QSqlQuery index(m_db);
            if (!exec(index,
                      QStringLiteral("CREATE INDEX trans_id_desc on transactions (id DESC);"))) {
                qCritical() << "Не могу создать таблицу в локальной базе данных!"
                            << index.lastError().text();
                created = false;
            }
        }
    }
    // Lookups that must not read the whole journal: rows awaiting an answer, whether a transfer
    // has been taken already, and the cashier's searches.
    const QStringList extra
            = {QStringLiteral("CREATE INDEX IF NOT EXISTS trans_awaiting_answer ON transactions "
                              "(fiskal_check_fname) WHERE fiskal_check_fname <> ''"),
               QStringLiteral("CREATE INDEX IF NOT EXISTS trans_provider_tr_id ON transactions "
                              "(tr_id, provider)"),
               // What the cashier searches by: the control number, the amount, the date.
               QStringLiteral("CREATE INDEX IF NOT EXISTS trans_alter_control ON transactions "
                              "(alter_control)"),
               QStringLiteral("CREATE INDEX IF NOT EXISTS trans_summa ON transactions (summa)"),
               QStringLiteral("CREATE INDEX IF NOT EXISTS trans_date ON transactions "
                              "(datetime)")};
    for (const QString &statement : extra) {
        QSqlQuery index(m_db);
        if (!exec(index, statement)) {
            qCritical() << "Не могу создать таблицу в локальной базе данных!"
                        << index.lastError().text();
            created = false;
        }
    }
    // Without it a search reads every name: slower, not wrong.
    SearchIndex::ensure(m_db);
    return created;
}

// Takes the write lock before underLock runs. If underLock returns false, the transaction is
// rolled back and false is returned with no failure recorded. Dropping an AUTOINCREMENT table also
// drops its sequence, so new ids can start again from the first, which is why the state tables are
// emptied in the same transaction.
bool JournalStore::clear(const std::function<bool()> &underLock)
{
    m_failures.clear();
    // One transaction: no state of an old row may stay behind for a new row with its id.
    QString reason;
    if (!JournalSchema::beginWrite(m_db, &reason)) {
        m_failures.append({reason, QStringLiteral("BEGIN IMMEDIATE")});
        return false;
    }
    if (underLock && !underLock()) {
        m_db.rollback();
        return false;
    }
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DROP TABLE IF EXISTS transactions;"));
    const bool dropped = exec(q);
    // createTable empties m_failures, so a drop error is kept aside and put back in front.
    const QList<Failure> dropFailures = m_failures;
    const bool created = createTable();
    m_failures = dropFailures + m_failures;
    const bool emptied
            = JournalSchema::clearStateTables(m_db, &reason) && SearchIndex::clear(m_db, &reason);
    if (!emptied)
        m_failures.append({reason, QString()});
    if (dropped && created && emptied && m_db.commit())
        return true;
    // Covers a failed commit, which records nothing by itself.
    if (m_failures.isEmpty())
        m_failures.append({m_db.lastError().text(), QString()});
    m_db.rollback();
    return false;
}

FiscalTasks JournalStore::fiscalTasks() const
{
    return FiscalTasks(m_db);
}

AutoPrints JournalStore::autoPrints() const
{
    return AutoPrints(m_db);
}

// Never skips a row that was taken before (skipTaken is false), and returns the id of the one row
// inserted.
std::optional<int> JournalStore::insert(const TransactionInfo &info, const QDate &day,
                                        bool autoPrint)
{
    const std::optional<QList<int>> ids = insertAll({{info, day}}, autoPrint, false);
    if (!ids)
        return std::nullopt;
    return ids->first();
}

// Replaces failures with the writer's own, and the holds with those of this call.
std::optional<QList<int>> JournalStore::insertAll(const QList<NewRow> &rows, bool autoPrint,
                                                  bool skipTaken)
{
    NewRows writer(m_db);
    const std::optional<QList<int>> ids = writer.insertAll(rows, autoPrint, skipTaken);
    takeFailures(writer);
    m_holds = writer.holds();
    return ids;
}

// Gives none both when the query fails and when the row is not held; only the first records a
// failure. A NULL total or same_as leaves the field at its default.
std::optional<JournalStore::Held> JournalStore::held(int rowId)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT amount_text, amount_problem, total_kop, same_as FROM "
                             "held_rows WHERE row_id = :row"));
    q.bindValue(QStringLiteral(":row"), rowId);
    if (!exec(q) || !q.next())
        return std::nullopt;
    Held held;
    held.rowId = rowId;
    held.amountText = q.value(0).toString();
    held.problem = Amount::fromCode(q.value(1).toString());
    if (!q.value(2).isNull())
        held.totalKop = q.value(2).toLongLong();
    if (!q.value(3).isNull())
        held.sameAs = q.value(3).toInt();
    return held;
}

std::optional<bool> JournalStore::isContactTaken(const QByteArray &sha256)
{
    NewRows reader(m_db);
    const std::optional<bool> taken = reader.isContactTaken(sha256);
    takeFailures(reader);
    return taken;
}

// A failed lookup reads as not taken; only failures() shows that it failed.
bool JournalStore::isUnistreamTaken(quint64 trId)
{
    NewRows reader(m_db);
    const std::optional<bool> taken = reader.isUnistreamTaken(trId);
    takeFailures(reader);
    return taken.value_or(false);
}

void JournalStore::takeFailures(const NewRows &rows)
{
    m_failures.clear();
    for (const NewRows::Failure &f : rows.failures())
        m_failures.append({f.reason, f.statement});
}

// False also when no row has this id, and that case records no failure.
bool JournalStore::setFiskalCheckFName(int id, const QString &fName)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE transactions SET fiskal_check_fname=:fn where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    q.bindValue(QStringLiteral(":fn"), fName);
    return exec(q) && q.numRowsAffected() > 0;
}

bool JournalStore::markPrinted(int id, bool isPrinted)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE transactions SET is_printed=:prn where id=:id"));
    q.bindValue(QStringLiteral(":prn"), isPrinted ? 1 : 0);
    q.bindValue(QStringLiteral(":id"), id);
    return exec(q) && q.numRowsAffected() > 0;
}

std::optional<QString> JournalStore::fiskalMark(int id)
{
    return text(id, QStringLiteral("fiskal_mark"));
}

std::optional<QString> JournalStore::fiskalDocId(int id)
{
    return text(id, QStringLiteral("fiskal_doc_id"));
}

std::optional<QString> JournalStore::command(int id)
{
    return text(id, QStringLiteral("command"));
}

// The column is put into the SQL text, because a column name cannot be bound; callers pass fixed
// names. A NULL value and an empty one both give an empty string.
std::optional<QString> JournalStore::text(int id, const QString &column)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT %1 FROM transactions WHERE id=:id").arg(column));
    q.bindValue(QStringLiteral(":id"), id);
    if (!exec(q) || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<JournalStore::Row> JournalStore::row(int id)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT provider, tr_id, is_printed, fiskal_check_fname, summa, "
                             "fio_from_to, alter_control FROM transactions WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!exec(q) || !q.next())
        return std::nullopt;
    // The fourth field is whether the row has a check file name at all.
    return Row {id,
                q.value(0).toString(),
                q.value(1).toLongLong(),
                q.value(2).toInt(),
                !q.value(3).toString().isEmpty(),
                q.value(4).toDouble(),
                q.value(5).toString(),
                q.value(6).toString()};
}

// max() always returns one row, NULL when the row has no task, and toInt turns that NULL into 0,
// so 0 means no task.
std::optional<int> JournalStore::newestFiscalTask(int rowId)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT max(id) FROM fiscal_tasks WHERE row_id = :row"));
    q.bindValue(QStringLiteral(":row"), rowId);
    if (!exec(q) || !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// count(tr_id) leaves out rows whose tr_id is NULL.
std::optional<int> JournalStore::transactionCount()
{
    m_failures.clear();
    QSqlQuery q(m_db);
    if (!exec(q, QStringLiteral("select count(tr_id) from transactions")) || !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// An empty list means either no waiting task or a failed read; failures() tells which.
QStringList JournalStore::awaitingAnswer()
{
    m_failures.clear();
    QStringList names;
    FiscalTasks tasks(m_db);
    const std::optional<QList<FiscalTasks::Waiting>> waiting = tasks.waiting();
    if (!waiting) {
        m_failures.append({tasks.lastError(), tasks.lastStatement()});
        return names;
    }
    for (const FiscalTasks::Waiting &task : *waiting)
        names << task.name;
    return names;
}

// Returns the row id as saveAnswer gives it, whether or not the save was committed; an uncommitted
// save records its failure.
std::optional<int> JournalStore::saveFiskalInfo(const QString &fName, const QString &docId,
                                                const QString &mark)
{
    m_failures.clear();
    FiscalTasks tasks(m_db);
    const FiscalTasks::Saved saved = tasks.saveAnswer(fName, docId, mark);
    if (!saved.committed)
        m_failures.append({tasks.lastError(), tasks.lastStatement()});
    return saved.rowId;
}

bool JournalStore::exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    fail(query);
    return false;
}

bool JournalStore::exec(QSqlQuery &query, const QString &statement)
{
    if (query.exec(statement))
        return true;
    fail(query);
    return false;
}

// Records the driver's error together with the statement text, for the failures list.
void JournalStore::fail(const QSqlQuery &query)
{
    m_failures.append({query.lastError().text(), query.executedQuery()});
}
