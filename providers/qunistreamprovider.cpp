/*
 * Reads completed transfers from the transfer database and turns them into transaction records and
 * print tasks. scan() takes a readable settings snapshot, opens the reader's connection, reports
 * the cashier's name, then hands each new transfer to the single-record taker (or the signal) or,
 * when a batch taker is set, whole batches to it, starting after startSlipNum. The print methods
 * read the settings and the transfer, compose the task through UnistreamReceipt, let beforeWrite
 * veto it, make the cashier's folder and write through QPrintTaskWriter. A failure drops the
 * reader's connection, so that the next use attaches afresh.
 */
#include "providers/qunistreamprovider.h"

#include "base/texts.h"
#include "providers/qprinttaskwriter.h"
#include "providers/taskcommands.h"
#include "providers/taskfolder.h"
#include "providers/unistreamreceipt.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QThread>

namespace {
// Puts why into reason only when the caller passed one, and always returns false, so each failure
// path ends in a single return.
bool failed(const QString &why, QString *reason)
{
    if (reason)
        *reason = why;
    return false;
}

QString settingsBroken(const SettingsStore &settings)
{
    return Texts::settingsFileBroken(SettingsStore::filePath(), settings.readError());
}
} // namespace

QUnistreamProvider::QUnistreamProvider(QObject *parent)
    : QObject(parent)
{
    TransactionInfo::registerMetaType();
}

// Ends with scanned(): an empty string after a full pass, otherwise the reason for stopping.
void QUnistreamProvider::scan()
{
    qDebug() << "void QUnistreamProvider::scan()";
    // One scan at a time in the program, whichever source object runs it: two would each move
    // the resume point, one behind the other.
    static QMutex scanning;
    const QMutexLocker lock(&scanning);
    // Nothing is taken under values the installer did not write.
    const std::optional<SettingsStore::Values> readable = settings.readableSnapshot();
    if (!readable)
        return;
    const SettingsStore::Values &s = *readable;
    const QSqlDatabase db = reader.connection(s);
    if (!db.isOpen()) {
        const QString why = db.lastError().text().trimmed();
        emit scanned(why.isEmpty() ? Texts::noConnection() : why);
        return;
    }

    emitCashierName(s);
    if (m_batchTaker) {
        scanInBatches(s);
        return;
    }

    // A failed read of the ids leaves the loop with an empty list and failed already set.
    const TransferReader::Result<QList<int>> ids
            = reader.completedAfter(s, s.startSlipNum, s.userId);
    bool failed = !ids;
    int count = 0;
    for (const int transferId : ids.value.value_or(QList<int>())) {
        // A transfer that cannot be read stops the scan: reporting a later one would move the
        // resume point past it for good. The next scan starts with it again.
        if (!storeTransfer(transferId, s)) {
            qCritical() << "void QUnistreamProvider::scan()"
                        << "Перевод не прочитан, повтор при следующем опросе:" << transferId;
            failed = true;
            break;
        }
        // sigNewTransaction goes out every tenth stored transfer and once more for a remainder: 25
        // transfers signal at 10, 20 and after the loop; exactly 20 signal twice.
        ++count;
        if (count % 10 == 0)
            emit sigNewTransaction();
    }
    // Nothing new, nothing to show again.
    if (count % 10 != 0)
        emit sigNewTransaction();
    qDebug() << "void QUnistreamProvider::scan()"
             << "Done";
    if (failed)
        reader.dropConnection();
    // A failure with no database text (a transfer that could not be read, or an empty ids error)
    // reports transferNotRead; success reports an empty string.
    emit scanned(failed ? ids.error.isEmpty() ? Texts::transferNotRead() : ids.error : QString());
}

// Each batch starts after the last id of the one before. With a batchSize of 100 and 250 transfers
// pending, it reads 100, 100, then 50, and the short batch ends the catch-up.
void QUnistreamProvider::scanInBatches(const SettingsStore::Values &s)
{
    // One batch read at a time: a long catch-up holds no more than a batch in memory.
    int from = s.startSlipNum;
    int total = 0;
    bool failed = false;
    QString readError; // the database's, not the journal's
    for (;;) {
        const TransferReader::Result<QList<Transfer>> transfers
                = reader.completedTransfersAfter(s, from, s.userId, batchSize);
        if (!transfers) {
            qCritical() << "void QUnistreamProvider::scan()" << transfers.error;
            failed = true;
            readError = transfers.error.isEmpty() ? Texts::noConnection() : transfers.error;
            break;
        }
        const QList<Transfer> &read = *transfers.value;
        if (read.isEmpty())
            break;
        QList<TransactionInfo> batch;
        for (const Transfer &t : read)
            batch << UnistreamReceipt::sale(t, s, true);
        // A batch the journal did not take stops the scan: the resume point stays before it.
        if (!m_batchTaker(batch)) {
            qCritical() << "void QUnistreamProvider::scan()"
                        << "Переводы не записаны, повтор при следующем опросе";
            failed = true;
            break;
        }
        emit sigNewTransaction();
        total += read.size();
        from = read.last().id;
        // An interruption request ends the loop only between batches, after the current one has
        // been taken.
        if (read.size() < batchSize || QThread::currentThread()->isInterruptionRequested())
            break;
    }
    qDebug() << "void QUnistreamProvider::scan()"
             << "Done" << total;
    if (failed)
        reader.dropConnection();
    // A batch the journal refused says nothing of the database.
    if (!failed || !readError.isEmpty())
        emit scanned(readError);
}

// False only when the transfer cannot be read or the taker refuses it; without a taker the record
// goes out by signal and counts as stored.
bool QUnistreamProvider::storeTransfer(int transferId, const SettingsStore::Values &s)
{
    const std::optional<Transfer> t = receiptTransfer(static_cast<quint64>(transferId), s);
    if (!t)
        return false;
    const TransactionInfo record = UnistreamReceipt::sale(*t, s, true);
    if (m_taker)
        return m_taker(record);
    emit sigStoreNewTransaction(QVariant::fromValue(record));
    return true;
}

// Uses the plain snapshot, not the readable one; a cashier that cannot be read gives 0.
int QUnistreamProvider::getCashierId(int transferId)
{
    return reader.cashierOf(settings.snapshot(), transferId).value.value_or(0);
}

// A userId of 0 stands for every cashier; a name that cannot be read emits nothing, so the last
// name shown stays.
void QUnistreamProvider::emitCashierName(const SettingsStore::Values &s)
{
    if (s.userId == 0) {
        emit sigCashierName(Texts::anyCashier());
        return;
    }
    const TransferReader::Result<QString> name = reader.userName(s, s.userId);
    if (name)
        emit sigCashierName(*name.value);
}

std::optional<Transfer> QUnistreamProvider::receiptTransfer(quint64 tr_id,
                                                            const SettingsStore::Values &s)
{
    // A transfer that is not found is not retried, since a fresh connection would not find it
    // either; any other failure gets exactly one more attempt.
    TransferReader::Result<Transfer> t = reader.transfer(s, static_cast<qint64>(tr_id));
    // A connection the server dropped (a restart, a network cut) fails its next statement: the
    // print attaches afresh and tries once more before it gives up.
    if (!t && t.failure != TransferReader::Failure::NotFound) {
        reader.dropConnection();
        t = reader.transfer(s, static_cast<qint64>(tr_id));
    }
    // Only a failure that carries error text is logged.
    if (!t && !t.error.isNull())
        qDebug() << t.error;
    return t.value;
}

QString QUnistreamProvider::taskFolder(const SettingsStore::Values &s, quint64 tr_id)
{
    // The cashier is asked for only when the tasks are split by cashier.
    int cashierId = 0;
    if (s.splitKassir)
        cashierId = reader.cashierOf(s, static_cast<int>(tr_id)).value.value_or(0);
    return TaskFolder::forTask(s.path, s.splitKassir, cashierId);
}

// isReturn is ignored: this overload always writes a sale receipt.
bool QUnistreamProvider::printSaleCheck(quint64 tr_id, bool isFiskal, bool isReturn, QString fName,
                                        QString *reason)
{
    Q_UNUSED(isReturn)
    return printSaleCheck(tr_id, isFiskal, fName, QPrintTaskWriter::BeforeWrite(), reason);
}

bool QUnistreamProvider::printSaleCheck(quint64 tr_id, bool isFiskal, const QString &fName,
                                        const QPrintTaskWriter::BeforeWrite &beforeWrite,
                                        QString *reason)
{
    QString folder;
    if (!writeReceipt(tr_id, false, isFiskal, fName, beforeWrite, reason, &folder))
        return false;
    qDebug() << "void QUnistreamProvider::printSaleCheck(quint64, bool, bool, QString)"
             << "Задание выгружено в файл" << folder + QLatin1Char('/') + fName;
    return true;
}

// isFiskal is ignored: a return receipt is always fiscal.
bool QUnistreamProvider::printReturnSaleCheck(quint64 tr_id, bool isFiskal, QString fName,
                                              QString *reason)
{
    Q_UNUSED(isFiskal)
    return printReturnSaleCheck(tr_id, fName, QPrintTaskWriter::BeforeWrite(), reason);
}

bool QUnistreamProvider::printReturnSaleCheck(quint64 tr_id, const QString &fName,
                                              const QPrintTaskWriter::BeforeWrite &beforeWrite,
                                              QString *reason)
{
    QString folder;
    // The folder is required by writeReceipt but not used by this caller.
    return writeReceipt(tr_id, true, true, fName, beforeWrite, reason, &folder);
}

// The order matters: the folder and the task are settled first, beforeWrite may veto the task
// before anything touches the disk, and the cashier's folder is made just before the write,
// because QPrintTaskWriter::write never makes a missing folder.
bool QUnistreamProvider::writeReceipt(quint64 tr_id, bool isReturn, bool isFiskal,
                                      const QString &fName,
                                      const QPrintTaskWriter::BeforeWrite &beforeWrite,
                                      QString *reason, QString *folder)
{
    const std::optional<SettingsStore::Values> readable = settings.readableSnapshot();
    if (!readable)
        return failed(settingsBroken(settings), reason);
    const SettingsStore::Values &s = *readable;
    *folder = taskFolder(s, tr_id);
    const std::optional<Transfer> t = receiptTransfer(tr_id, s);
    // No receipt without its transfer: an empty task would be taken for a printed one.
    if (!t) {
        reader.dropConnection();
        return failed(Texts::transferUnreadable(tr_id), reason);
    }
    const QString task = isReturn ? UnistreamReceipt::returnSale(*t, s).command
                                  : UnistreamReceipt::sale(*t, s, isFiskal).command;
    // A veto leaves no folder made and no file written, and gives taskNotRecorded as the reason.
    if (beforeWrite && !beforeWrite(*folder, task))
        return failed(Texts::taskNotRecorded(), reason);
    TaskFolder::makeCashierFolder(s.path, *folder);
    const QPrintTaskWriter::Result written = QPrintTaskWriter::write(*folder, fName, task);
    return written ? true : failed(written.reason, reason);
}

bool QUnistreamProvider::printSlipSaleCheck(quint64 tr_id, QString fMark, QString fNum,
                                            QString fName, QString *reason)
{
    return printSlipSaleCheck(tr_id, fMark, fNum, fName, QPrintTaskWriter::BeforeWrite(), reason);
}

// Reads the transfer once, without the reconnecting retry of receiptTransfer.
bool QUnistreamProvider::printSlipSaleCheck(quint64 tr_id, const QString &fMark,
                                            const QString &fNum, const QString &fName,
                                            const QPrintTaskWriter::BeforeWrite &beforeWrite,
                                            QString *reason)
{
    qDebug() << "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)";
    const std::optional<SettingsStore::Values> readable = settings.readableSnapshot();
    if (!readable)
        return failed(settingsBroken(settings), reason);
    const SettingsStore::Values &s = *readable;
    const QString folder = taskFolder(s, tr_id);
    // The slip's own two lines say enough when its transfer cannot be read.
    const std::optional<Transfer> t = reader.transfer(s, static_cast<qint64>(tr_id)).value;
    // Starts as the failure for an unreadable transfer, so that the branch where the transfer is
    // missing needs no assignment of its own.
    QPrintTaskWriter::Result written {false, Texts::transferUnreadable(tr_id)};
    if (!t)
        reader.dropConnection();
    else {
        const QString task
                = TaskCommands::slipCommand(UnistreamReceipt::slipHtml(*t, s, fMark, fNum));
        // As with receipts, a veto stops the slip before its folder is made.
        if (beforeWrite && !beforeWrite(folder, task))
            written = {false, Texts::taskNotRecorded()};
        else {
            TaskFolder::makeCashierFolder(s.path, folder);
            written = QPrintTaskWriter::write(folder, fName, task);
        }
    }
    // The path is logged whether or not the write succeeded.
    qDebug() << "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)"
             << folder + QLatin1Char('/') + fName;
    return written ? true : failed(written.reason, reason);
}
