#pragma once

#include "settings/settingsstore.h"

#include "providers/qprovider.h"

#include <QObject>
#include <QVariant>

class QDomElement;

// Takes the Contact operator program's XML files from the shared folder and composes the
// receipts of Contact operations. scan() runs on the worker thread, the print slots on the
// GUI thread.
class QContactProvider : public QObject
{
    Q_OBJECT
public:
    explicit QContactProvider(QObject *parent = nullptr);

    static QVariant getValue(const QDomElement &element, const QString &key);

signals:
    void sigStoreNewTransaction(QVariant);

public slots:
    void scan();
    // Each returns true only when the task file was written; otherwise the reason, for the
    // cashier, goes to reason when given.
    bool printSaleCheck(QString xml, bool isFiskal, bool isReturn, QString fName,
                        QString *reason = nullptr);
    bool printSlipSaleCheck(QString xml, QString fMark, QString fNum, QString fName,
                            QString *reason = nullptr);

private:
    void parseTaskFile(QString path);

    SettingsStore settings;
};
