/*
 * Names a dated copy beside the journal, writes it through VACUUM INTO on a read-only connection
 * of its own, and clears the journal only through JournalStore::clear with the copy as its
 * callback. The callback's error is kept, so a failed copy is reported ahead of the store's own
 * failures.
 */
#include "journal/journalbackup.h"

#include "base/platform.h"
#include "base/texts.h"
#include "base/uniqueclock.h"
#include "journal/journalstore.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

QString JournalBackup::nameFor(const QString &journalFile, const QDateTime &at)
{
    const QFileInfo journal(journalFile);
    const QString base = journal.absolutePath() + QLatin1Char('/') + journal.completeBaseName()
            + QLatin1Char('-') + at.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base + QStringLiteral(".sqlite");
    // The first suffix tried is 2: if base.sqlite exists, base-2.sqlite, then base-3.sqlite, until
    // a name is free.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1.sqlite").arg(n);
    return name;
}

QString JournalBackup::write(const QString &journalFile, const QString &target)
{
    // Made empty and for the owner alone before a byte of the journal is in it (VACUUM INTO
    // writes into an empty file); one already there keeps what it is, and the copy fails.
    if (!Platform::createPrivateFile(target))
        return Texts::backupFileNotCreated(target);
    // Each call gets a connection name of its own, so copies made at the same time do not share
    // one registered connection.
    const QString connection = QStringLiteral("BACKUP%1").arg(UniqueClock::nextMSecsSinceEpoch());
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(journalFile);
        // Read-only, and a locked journal is waited on for up to ten seconds before the open or
        // copy fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO :target"));
            q.bindValue(QStringLiteral(":target"), target);
            if (!q.exec())
                error = q.lastError().text();
        }
        db.close();
    }
    // Called after the block has closed, so that no handle to the connection is still alive when
    // it is removed.
    QSqlDatabase::removeDatabase(connection);
    // A failed open or VACUUM can leave the empty file made above; it is removed so that no broken
    // copy stays.
    if (!error.isEmpty() && QFileInfo::exists(target))
        QFile::remove(target);
    return error;
}

JournalBackup::Outcome JournalBackup::backUpAndClear(JournalStore *journal)
{
    Outcome done;
    if (!journal) {
        done.reason = Texts::journalNotOpen();
        return done;
    }
    const QString file = JournalStore::journalFile();
    done.backup = nameFor(file, QDateTime::currentDateTime());
    QString copyError;
    // The copy is taken inside clear; the callback tells clear whether it succeeded.
    done.cleared = journal->clear([&] {
        copyError = write(file, done.backup);
        return copyError.isEmpty();
    });
    if (done.cleared) {
        qInfo().noquote() << "Журнал очищен, копия:" << done.backup;
        return done;
    }
    // Reasons in order: the copy's error, then the store's first failure, then a general
    // unavailability.
    if (!copyError.isEmpty())
        done.reason = Texts::backupNotWritten(done.backup, copyError);
    else if (!journal->failures().isEmpty())
        done.reason = journal->failures().constFirst().reason;
    else
        done.reason = Texts::journalUnavailable();
    qCritical().noquote() << "Журнал не очищен:" << done.reason;
    return done;
}
