#pragma once

#include "providers/qprinttaskwriter.h"
#include "providers/transactioninfo.h"
#include "providers/transfer.h"
#include "providers/transferreader.h"
#include "settings/settingsstore.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

// Polls the Unistream transfer database for completed transfers and writes their receipts.
// scan() runs on the transfer scan's thread, the print slots on the worker thread, each through
// a connection of its own; each slot takes one reading of the settings.
class QUnistreamProvider : public QObject
{
    Q_OBJECT
public:
    explicit QUnistreamProvider(QObject *parent = nullptr);

    // Stores a record in the journal; true once it is committed there (or was there already). With
    // a taker set, a scan stops at a transfer the journal did not take, so that the resume point
    // never passes it; without one, the record is only signalled.
    using Taker = std::function<bool(const TransactionInfo &)>;
    void setTaker(Taker taker) { m_taker = std::move(taker); }
    // The same for the records of one scan, in batches of at most batchSize, in their order: a
    // batch the journal did not take stops the scan.
    static constexpr int batchSize = 1000;
    using BatchTaker = std::function<bool(const QList<TransactionInfo> &)>;
    void setBatchTaker(BatchTaker taker) { m_batchTaker = std::move(taker); }

    // The cashier who took a transfer; 0 when it cannot be read.
    int getCashierId(int transferId);

signals:
    void sigStoreNewTransaction(QVariant);
    void sigNewTransaction();
    void sigCashierName(QString name);
    // A scan ended: empty when the transfer database was read through, or why it could not be.
    void scanned(const QString &error);

public slots:
    void scan();
    // Each returns true only when the task file was written; otherwise the reason, for the
    // cashier, goes to reason when given.
    bool printSaleCheck(quint64 tr_id, bool isFiskal, bool isReturn, QString fName,
                        QString *reason = nullptr);
    bool printReturnSaleCheck(quint64 tr_id, bool isFiskal, QString fName,
                              QString *reason = nullptr);
    bool printSlipSaleCheck(quint64 tr_id, QString fMark, QString fNum, QString fName,
                            QString *reason = nullptr);

public:
    // The same, with a step between composing the task and writing it.
    bool printSaleCheck(quint64 tr_id, bool isFiskal, const QString &fName,
                        const QPrintTaskWriter::BeforeWrite &beforeWrite,
                        QString *reason = nullptr);
    bool printReturnSaleCheck(quint64 tr_id, const QString &fName,
                              const QPrintTaskWriter::BeforeWrite &beforeWrite,
                              QString *reason = nullptr);
    bool printSlipSaleCheck(quint64 tr_id, const QString &fMark, const QString &fNum,
                            const QString &fName, const QPrintTaskWriter::BeforeWrite &beforeWrite,
                            QString *reason = nullptr);

private:
    // Emits the record of one transfer; false (nothing emitted) when it could not be read.
    bool storeTransfer(int transferId, const SettingsStore::Values &s);
    // Reads the new transfers in one statement and hands them over in batches.
    void scanInBatches(const SettingsStore::Values &s);
    void emitCashierName(const SettingsStore::Values &s);
    // The transfer of a receipt; nothing (the driver's reason logged) when it cannot be read.
    std::optional<Transfer> receiptTransfer(quint64 tr_id, const SettingsStore::Values &s);
    QString taskFolder(const SettingsStore::Values &s, quint64 tr_id);
    // What a sale and a return share: the settings, the transfer, the step before writing and
    // the write. folder receives where the task goes.
    bool writeReceipt(quint64 tr_id, bool isReturn, bool isFiskal, const QString &fName,
                      const QPrintTaskWriter::BeforeWrite &beforeWrite, QString *reason,
                      QString *folder);

    SettingsStore settings;
    TransferReader reader;
    Taker m_taker;
    BatchTaker m_batchTaker;
};
