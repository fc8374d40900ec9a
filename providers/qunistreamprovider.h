#pragma once

#include "qprovider.h"

#include <QObject>
#include <QVariant>

class XSettings;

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

private:
    XSettings *settings;
};
