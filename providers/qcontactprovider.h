#pragma once

#include "base/inputlimits.h"
#include "providers/qprovider.h"
#include "settings/settingsstore.h"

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
    // A file the cashier must know about was set aside unread.
    void sigAlert(QString msg);

public slots:
    void scan();
    // Each returns true only when the task file was written.
    bool printSaleCheck(QString xml, bool isFiskal, bool isReturn, QString fName);
    bool printSlipSaleCheck(QString xml, QString fMark, QString fNum, QString fName);

private:
    void parseTaskFile(QString path);
    // Sets a file aside unread, logs it once and tells the cashier.
    void reject(const QString &path, InputLimits::Refusal refusal);

    SettingsStore settings;
};
