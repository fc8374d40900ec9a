/*
 * Builds a large journal quickly. sampleRecords turns demo transfers and generated Contact
 * operations into journal records. fill lets JournalStore open the journal once, then bulk-inserts
 * rows that cycle through those records over a separate named SQLite connection.
 */
#include "journalfiller.h"

#include "demodata.h"
#include "journal/journalstore.h"
#include "providers/qcontactprovider.h"
#include "providers/transferreader.h"
#include "providers/unistreamreceipt.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Three transfers for every Contact operation, as at a desk that mostly sends Unistream.
constexpr int contactEvery = 4;

// All rows go into one transaction; any failing step rolls it back and leaves the reason, so the
// journal gets every row or none of them.
bool insertRows(QSqlDatabase &db, const QList<TransactionInfo> &records, int rows, QString *reason)
{
    if (!db.open()) {
        *reason = db.lastError().text();
        return false;
    }
    if (!db.transaction()) {
        *reason = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral(
                "INSERT INTO transactions (tr_id, datetime, command, summa, fio_from_to, provider, "
                "operation, is_printed, alter_control, fiskal_check_fname, fiskal_mark, "
                "fiskal_doc_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, '', ?, ?)"))) {
        *reason = q.lastError().text();
        db.rollback();
        return false;
    }
    // Five years of operations, the oldest first.
    const QDate today = QDate::currentDate();
    for (int i = 0; i < rows; ++i) {
        // Records repeat in turn: with 6 records, the seventh row uses the first record again.
        const TransactionInfo &r = records.at(i % records.size());
        q.bindValue(0, qint64(i) + 1);
        // Dates are spread evenly over about five years: with 1000 rows, row 0 lies 1826 days
        // back, row 500 lies 913 days back and row 999 lies one day back.
        q.bindValue(1,
                    today.addDays(-qint64(rows - i) * 1826 / rows)
                            .toString(QStringLiteral("yyyy-MM-dd")));
        q.bindValue(2, r.command);
        q.bindValue(3, r.summa);
        q.bindValue(4, r.fio_from_to);
        q.bindValue(5, r.provider);
        q.bindValue(6, r.operation);
        q.bindValue(7, r.alter_control);
        // A ten-digit, zero-padded mark computed from the row number.
        q.bindValue(8,
                    QStringLiteral("%1").arg(1000000007ULL * quint64(i + 1) % 10000000000ULL, 10,
                                             10, QLatin1Char('0')));
        q.bindValue(9, QString::number(i + 1));
        if (!q.exec()) {
            *reason = q.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *reason = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}
} // namespace

QList<TransactionInfo> JournalFiller::sampleRecords(const SettingsStore::Values &s, int transfers,
                                                    QString *reason)
{
    QList<TransactionInfo> records;
    TransferReader reader;
    for (int id = 1; id <= transfers; ++id) {
        // Every fourth id is a Contact operation and the rest are read as transfers, so ids 1 to 8
        // give six transfers and two Contact records.
        if (id % contactEvery == 0) {
            const QByteArray bytes = DemoData::contactXml(DemoData::contactOperation(9000000 + id));
            const QContactProvider::Document document = QContactProvider::readDocument(bytes);
            // A Contact document that yields no record is skipped without giving a reason.
            if (document.record)
                records << *document.record;
            continue;
        }
        const TransferReader::Result<Transfer> t = reader.transfer(s, id);
        // One unreadable transfer ends the sampling and returns no records at all.
        if (!t) {
            *reason = QStringLiteral("transfer %1 cannot be read: %2").arg(id).arg(t.error);
            return {};
        }
        records << UnistreamReceipt::sale(*t.value, s, true);
    }
    reader.dropConnection();
    if (records.isEmpty())
        *reason = QStringLiteral("no sample records");
    return records;
}

bool JournalFiller::fill(const QList<TransactionInfo> &records, int rows, QString *reason)
{
    if (records.isEmpty()) {
        *reason = QStringLiteral("no records to fill with");
        return false;
    }
    {
        // The store is opened and closed first, so the journal's own open runs on the file before
        // the direct inserts; if it fails, its first failure reason is passed on.
        JournalStore store;
        if (!store.open()) {
            *reason = store.failures().value(0).reason;
            return false;
        }
    }
    const QString name = QStringLiteral("bench-journal-filler");
    bool filled = false;
    {
        // The handle is scoped so that it is gone before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(JournalStore::journalFile());
        filled = insertRows(db, records, rows, reason);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return filled;
}
