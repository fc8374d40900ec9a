#include "journal/journalexport.h"

#include "base/uniqueclock.h"
#include "journal/journalsearch.h"
#include "journal/journalstore.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

JournalExport::Result JournalExport::write(const QDate &from, const QDate &to, const QString &file)
{
    Result result;
    const QString journal = JournalStore::journalFile();
    if (!QFileInfo(journal).isFile()) {
        result.error = QStringLiteral("журнала нет: %1").arg(journal);
        return result;
    }
    const QString connection = QStringLiteral("EXPORT%1").arg(UniqueClock::nextMSecsSinceEpoch());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(journal);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            result.error = QStringLiteral("журнал не открыт: %1").arg(db.lastError().text());
        } else {
            JournalSearch search(db);
            const std::optional<QByteArray> csv = search.csv(from, to);
            QSaveFile out(file);
            if (!csv)
                result.error = QStringLiteral("журнал не прочитан: %1").arg(search.lastError());
            else if (!out.open(QIODevice::WriteOnly) || out.write(*csv) != csv->size()
                     || !out.commit())
                result.error
                        = QStringLiteral("файл %1 не записан: %2").arg(file, out.errorString());
            else
                result.rows = csv->count("\r\n") - 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}
