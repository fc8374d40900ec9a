/*
 * Keeps the journal's id in a file named after the journal plus ".id", one line of Latin-1.
 * writeFile() replaces it whole through QSaveFile, and remember() rewrites it only when it differs
 * from the id in the table.
 */
#include "journal/journalidentity.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>

QString JournalIdentity::fileFor(const QString &journalFile)
{
    return journalFile + QStringLiteral(".id");
}

QString JournalIdentity::read(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A failed query, as with no journal_identity table, reads the same as an empty table: empty.
    if (!q.exec(QStringLiteral("SELECT id FROM journal_identity LIMIT 1")) || !q.next())
        return QString();
    return q.value(0).toString();
}

QString JournalIdentity::readFile(const QString &journalFile)
{
    QFile file(fileFor(journalFile));
    // No file or an unreadable one gives empty, and so does a file of only whitespace. trimmed()
    // drops the newline that writeFile adds.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // An id is 32 hex digits; anything longer is not ours.
    return QString::fromLatin1(file.read(64)).trimmed();
}

QString JournalIdentity::writeFile(const QString &journalFile, const QString &id)
{
    QSaveFile file(fileFor(journalFile));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(id.toLatin1() + '\n');
    if (!file.commit())
        return file.errorString();
    return QString();
}

void JournalIdentity::remember(const QSqlDatabase &db, const QString &journalFile)
{
    const QString id = read(db);
    // A journal without an id leaves any existing file alone, so it still says a journal was here.
    if (id.isEmpty())
        return;
    const QString known = readFile(journalFile);
    if (known == id)
        return;
    // Another id means another journal was put in place (a desk moved, a copy restored).
    if (!known.isEmpty())
        qInfo().noquote() << "Журнал заменён другим:" << journalFile << known << "->" << id;
    // A failed write is only logged. The caller goes on without the file.
    const QString error = writeFile(journalFile, id);
    if (!error.isEmpty())
        qWarning().noquote() << "Файл признака журнала не записан:" << fileFor(journalFile)
                             << error;
}
