/*
 * Keeps dated copies of the journal in a backups folder beside it. write copies under a ".part"
 * name and renames it into place only once it is whole, copies lists the whole copies by the stamp
 * in their names, latest takes the last of them, and removeParts deletes parts that interrupted
 * writes left behind. A file with the final suffix is thus never a partial copy.
 */
#include "journal/journalbackups.h"

#include "base/platform.h"
#include "journal/journalbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString stampFormat = QStringLiteral("yyyyMMdd-hhmmss");

// "db_local-" for the journal "db_local.sqlite".
QString prefixOf(const QString &journalFile)
{
    return QFileInfo(journalFile).completeBaseName() + QLatin1Char('-');
}
} // namespace

JournalBackups::JournalBackups(const QString &journalFile)
    : m_journalFile(journalFile)
{ }

QString JournalBackups::folderFor(const QString &journalFile)
{
    return QFileInfo(journalFile).absolutePath() + QStringLiteral("/backups");
}

QList<JournalBackups::Copy> JournalBackups::copies() const
{
    QList<Copy> found;
    const QString prefix = prefixOf(m_journalFile);
    const QDir dir(folder());
    // Names sort as their times do.
    for (const QString &name :
         dir.entryList({prefix + QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name)) {
        // The stamp is read right after the prefix: with "db_local-" and
        // "db_local-<stamp>-note.sqlite", its 15 characters; a name without a readable stamp is
        // skipped.
        const QDateTime at
                = QDateTime::fromString(name.mid(prefix.size(), stampFormat.size()), stampFormat);
        if (at.isValid())
            found.append({dir.filePath(name), at});
    }
    return found;
}

std::optional<JournalBackups::Copy> JournalBackups::latest() const
{
    const QList<Copy> all = copies();
    if (all.isEmpty())
        return std::nullopt;
    // The last in name order, which carries the latest stamp.
    return all.last();
}

std::optional<JournalBackups::Copy> JournalBackups::write(const QDateTime &now, const QString &note,
                                                          QString *error) const
{
    if (!Platform::makePrivateFolder(folder(), error))
        return std::nullopt;
    QString base
            = folder() + QLatin1Char('/') + prefixOf(m_journalFile) + now.toString(stampFormat);
    // The note goes between the stamp and any "-2" suffix.
    if (!note.isEmpty())
        base += QLatin1Char('-') + note;
    QString name = base + QStringLiteral(".sqlite");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1.sqlite").arg(n);
    const QString part = name + QStringLiteral(".part");
    // A part of that name is an interrupted copy, never a whole one.
    QFile::remove(part);
    // The stale part was removed first, because JournalBackup::write will not copy into a file
    // that already exists.
    const QString copyError = JournalBackup::write(m_journalFile, part);
    if (!copyError.isEmpty()) {
        QFile::remove(part);
        *error = copyError;
        return std::nullopt;
    }
    QFile file(part);
    // A failed rename removes the part, so only whole copies ever carry the final name.
    if (!file.rename(name)) {
        *error = file.errorString();
        QFile::remove(part);
        return std::nullopt;
    }
    return Copy {name, now};
}

QStringList JournalBackups::removeParts() const
{
    QStringList stays;
    const QDir dir(folder());
    // Paths that could not be removed are returned; an empty list means every part is gone.
    for (const QString &name : dir.entryList({QStringLiteral("*.sqlite.part")}, QDir::Files)) {
        if (!QFile::remove(dir.filePath(name)))
            stays << dir.filePath(name);
    }
    return stays;
}
