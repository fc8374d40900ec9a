/*
 * Decides whether a path may receive an export and writes the CSV. refusal() resolves the target
 * with landing() and refuses it when it lands in the journal's folder under a journal name, or in
 * the backups folder; only then is an existing file judged. write() checks that the journal is a
 * file, applies refusal(), and reads the date range through JournalSearch on a read-only
 * connection of its own. The bytes go out through QSaveFile, and the connection is removed once
 * its handle is gone.
 */
#include "journal/journalexport.h"

#include "base/texts.h"
#include "base/uniqueclock.h"
#include "journal/journalbackups.h"
#include "journal/journalsearch.h"
#include "journal/journalstore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

namespace {
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// Where writing path would land: links followed, "." and ".." gone, even for a file that is not
// there yet (then through its folder).
QString landing(const QString &path)
{
    // Links are followed at most 16 times. A name that exists returns its canonical path at once.
    // A dangling link continues to its target, read relative to the link's own folder.
    QString current = QFileInfo(path).absoluteFilePath();
    // A link to a link to…: followed a few times, as far as a name that does not exist.
    for (int hops = 0; hops < 16; ++hops) {
        const QFileInfo info(current);
        if (info.exists())
            return info.canonicalFilePath();
        if (!info.isSymLink())
            break;
        current = QFileInfo(info.absolutePath(), info.symLinkTarget()).absoluteFilePath();
    }
    const QFileInfo info(current);
    // When the folder is not there either, canonicalFilePath() is empty, so the cleaned absolute
    // folder stands in. A new "x/../exp.csv" still compares as "exp.csv" in the folder above.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/')
            + info.fileName();
}

// Whether path names the journal, one of its companions or one of its copies.
bool belongsToJournal(const QString &path)
{
    const QString journal = JournalStore::journalFile();
    const QString target = landing(path);
    const QFileInfo targetInfo(target);
    const QString journalFolder = landing(QFileInfo(journal).absolutePath());
    const QString backups = landing(JournalBackups::folderFor(journal));
    const QString targetFolder = targetInfo.absolutePath();
    // Any name at all in the backups folder is refused, not only the copies' pattern.
    if (targetFolder.compare(backups, pathCase) == 0)
        return true;
    if (targetFolder.compare(journalFolder, pathCase) != 0)
        return false;
    const QString name = targetInfo.fileName();
    const QString journalName = QFileInfo(journal).fileName();
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".lock"}) {
        if (name.compare(journalName + QLatin1String(suffix), pathCase) == 0)
            return true;
    }
    // The copies made when the journal was cleared: "db_local-20261201-093000.sqlite".
    const QRegularExpression copy(
            QStringLiteral("^%1-\\d{8}-\\d{6}.*\\.sqlite$")
                    .arg(QRegularExpression::escape(QFileInfo(journal).completeBaseName())),
            pathCase == Qt::CaseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                            : QRegularExpression::NoPatternOption);
    // The pattern is built from completeBaseName, so "db_local.sqlite" gives "db_local-", eight
    // digits, "-", six digits, anything, then ".sqlite".
    return copy.match(name).hasMatch();
}
} // namespace

QString JournalExport::refusal(const QString &file, bool replaceExisting)
{
    if (belongsToJournal(file))
        return Texts::exportReplacesJournal(file);
    const QFileInfo info(file);
    // isSymLink() catches a dangling link, which exists() reports as absent; writing through it
    // would create its target.
    if (!replaceExisting && (info.exists() || info.isSymLink()))
        return Texts::exportFileExists(file);
    return QString();
}

JournalExport::Result JournalExport::write(const QDate &from, const QDate &to, const QString &file,
                                           bool replaceExisting)
{
    Result result;
    const QString journal = JournalStore::journalFile();
    if (!QFileInfo(journal).isFile()) {
        result.error = Texts::exportNoJournal(journal);
        return result;
    }
    result.error = refusal(file, replaceExisting);
    if (!result.error.isEmpty())
        return result;
    // The "EXPORT" prefix keeps this name apart from the "CHECK" connections, with a number taken
    // from UniqueClock.
    const QString connection = QStringLiteral("EXPORT%1").arg(UniqueClock::nextMSecsSinceEpoch());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(journal);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            result.error = Texts::exportJournalNotOpen(db.lastError().text());
        } else {
            JournalSearch search(db);
            const std::optional<QByteArray> csv = search.csv(from, to);
            // QSaveFile writes aside and replaces the target only on commit(), so a failed or
            // short write leaves an existing file as it was.
            QSaveFile out(file);
            // When the search fails, the file is never opened, so nothing is written.
            if (!csv)
                result.error = Texts::exportJournalNotRead(search.lastError());
            else if (!out.open(QIODevice::WriteOnly) || out.write(*csv) != csv->size()
                     || !out.commit())
                result.error = Texts::exportFileNotWritten(file, out.errorString());
            else
                result.rows = csv->count("\r\n") - 1;
        }
        // The QSqlDatabase handle leaves its scope before removeDatabase, so Qt finds the
        // connection unused.
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}
