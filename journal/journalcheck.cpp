#include "journal/journalcheck.h"

#include "base/uniqueclock.h"
#include "journal/journalidentity.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

namespace {
// SQLite's primary result codes for a file that is not a sound database.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

bool isDamage(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == sqliteCorrupt || code == sqliteNotADatabase);
}

QString reasonOf(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Runs use on a read-only connection of its own, removed afterwards. Alone, the file is read
// as it is on disk, without its -wal file.
void onConnection(const QString &file, bool alone, const std::function<void(QSqlDatabase &)> &use)
{
    const QString name = QStringLiteral("CHECK%1").arg(UniqueClock::nextMSecsSinceEpoch());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY");
        if (alone) {
            options += QStringLiteral(";QSQLITE_OPEN_URI");
            db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                               + QStringLiteral("?immutable=1"));
        } else {
            db.setDatabaseName(file);
        }
        db.setConnectOptions(options);
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

struct IdReading
{
    QString id; // empty: the journal has none
    QSqlError error;
};

IdReading readId(QSqlDatabase &db)
{
    if (!db.open())
        return {QString(), db.lastError()};
    QSqlQuery q(db);
    // A journal older than its identity has no such table, which is no fault.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                               "name = 'journal_identity'"))
        || !q.next())
        return {QString(), q.lastError()};
    if (q.value(0).toInt() == 0)
        return {};
    if (!q.exec(QStringLiteral("SELECT id FROM journal_identity LIMIT 1")))
        return {QString(), q.lastError()};
    return {q.next() ? q.value(0).toString() : QString(), q.lastError()};
}

void noteError(const QSqlError &error, JournalCheck::Verdict *verdict)
{
    if (isDamage(error)) {
        verdict->problem = JournalCheck::Problem::Damaged;
        verdict->detail = reasonOf(error);
    } else {
        verdict->unchecked = reasonOf(error);
    }
}

// Moves the -wal and -shm files aside; false when the -wal file stays.
bool setWalAside(const QString &journalFile, JournalCheck::Verdict *verdict)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = journalFile + suffix;
        if (!QFileInfo::exists(file))
            continue;
        QFile moved(file);
        const QString target = JournalCheck::asideName(file, stamp);
        if (moved.rename(target)) {
            if (suffix == QLatin1String("-wal"))
                verdict->walSetAside = target;
        } else if (suffix == QLatin1String("-wal")) {
            verdict->problem = JournalCheck::Problem::WalStays;
            verdict->detail = moved.errorString();
            return false;
        }
    }
    return true;
}

// Sets a -wal file of another journal aside. The journal is known by the identity its file
// carries, or, when a new journal's pages are all still in the -wal, by its identity file.
void checkWal(const QString &journalFile, JournalCheck::Verdict *verdict)
{
    IdReading throughWal;
    IdReading alone;
    onConnection(journalFile, false, [&](QSqlDatabase &db) { throughWal = readId(db); });
    if (throughWal.error.isValid()) {
        noteError(throughWal.error, verdict);
        return;
    }
    onConnection(journalFile, true, [&](QSqlDatabase &db) { alone = readId(db); });
    const QString known = alone.id.isEmpty() ? JournalIdentity::readFile(journalFile) : alone.id;
    // A journal of an earlier version without an identity file cannot be told from another.
    if (known.isEmpty() || throughWal.id == known)
        return;
    setWalAside(journalFile, verdict);
}

void quickCheck(const QString &journalFile, JournalCheck::Verdict *verdict)
{
    onConnection(journalFile, false, [&](QSqlDatabase &db) {
        if (!db.open()) {
            noteError(db.lastError(), verdict);
            return;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
            noteError(q.lastError(), verdict);
            return;
        }
        QStringList found;
        while (found.size() < 3 && q.next())
            found << q.value(0).toString();
        if (q.lastError().isValid()) {
            noteError(q.lastError(), verdict);
        } else if (found != QStringList {QStringLiteral("ok")}) {
            verdict->problem = JournalCheck::Problem::Damaged;
            verdict->detail = found.join(QStringLiteral("; "));
        }
    });
}
} // namespace

QString JournalCheck::asideName(const QString &file, const QString &stamp)
{
    return file + QStringLiteral(".other-journal-") + stamp;
}

JournalCheck::Verdict JournalCheck::run(const QString &journalFile)
{
    Verdict verdict;
    const QFileInfo journal(journalFile);
    const bool walThere = QFileInfo(journalFile + QStringLiteral("-wal")).size() > 0;
    const bool wasThere = !JournalIdentity::readFile(journalFile).isEmpty();
    if (!journal.exists()) {
        if (wasThere)
            verdict.problem = Problem::Missing;
        // A -wal file without its journal would be replayed into a new one.
        else if (walThere)
            setWalAside(journalFile, &verdict);
        return verdict;
    }
    if (journal.size() == 0 && !walThere) {
        if (wasThere)
            verdict.problem = Problem::Emptied;
        return verdict;
    }
    if (walThere) {
        checkWal(journalFile, &verdict);
        if (!verdict.isSound() || !verdict.unchecked.isEmpty())
            return verdict;
    }
    quickCheck(journalFile, &verdict);
    return verdict;
}
