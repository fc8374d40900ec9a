#pragma once

#include "base/inputlimits.h"
#include "providers/qprovider.h"
#include "settings/settingsstore.h"

#include <QObject>
#include <QVariant>

#include <optional>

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

    // What the bytes of a Contact file hold: the journal record, or none (why logged). A document
    // the input limits refuse is not parsed; the caller reports it with the file's name.
    struct Document
    {
        std::optional<QProvider::transactionInfo> record;
        InputLimits::Refusal refusal = InputLimits::Refusal::None;
    };
    static Document readDocument(const QByteArray &bytes);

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
