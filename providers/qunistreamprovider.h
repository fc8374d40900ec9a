#pragma once

#include "providers/qprovider.h"
#include "providers/transfer.h"
#include "settings/settingsstore.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QVariant>

#include <optional>

class QThread;

// Polls the Unistream transfer database for completed transfers and composes their receipts.
// scan() runs on the worker thread, the print slots on the GUI thread.
class QUnistreamProvider : public QObject
{
    Q_OBJECT
public:
    explicit QUnistreamProvider(QObject *parent = nullptr);
    ~QUnistreamProvider() override;

signals:
    void sigStoreNewTransaction(QVariant);
    void sigNewTransaction();
    void sigCashierName(QString name);

public slots:
    void scan();
    // Each returns true only when the task file was written.
    bool printSaleCheck(quint64 tr_id, bool isFiskal, bool isReturn, QString fName);
    bool printReturnSaleCheck(quint64 tr_id, bool isFiskal, QString fName);
    bool printSlipSaleCheck(quint64 tr_id, QString fMark, QString fNum, QString fName);

public:
    // The calling thread's connection to the transfer database, opened if it can be; a closed
    // one after the failure was logged. Each thread keeps its own connection.
    QSqlDatabase ensureConnection();
    // Emits the record of one transfer; false (nothing emitted) when it could not be read.
    bool storeTransfer(int transferId);
    int getCashierId(int transferId);
    void emitCashierName(int userId);

    // The record of a transfer's sale or return receipt; an empty one when the transfer cannot
    // be read.
    QProvider::transactionInfo buildSaleCheck(quint64 tr_id, bool isFiskal);
    QProvider::transactionInfo buildReturnCheck(quint64 tr_id);

private:
    bool readDetail(quint64 tr_id, Transfer &t, QString *error);
    // The transfer of a receipt; nothing (the reason logged) when it cannot be read.
    std::optional<Transfer> receiptTransfer(quint64 tr_id);
    // Closes the calling thread's connection, so that the next operation attaches afresh.
    void dropConnection();
    void forgetThread(QThread *thread);
    QString taskFolder(const SettingsStore::Values &s, quint64 tr_id);

    SettingsStore settings;
    QMutex m_connectionsMutex;
    QHash<QThread *, QString> m_connections;
};
