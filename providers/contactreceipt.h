#pragma once

#include "providers/transactioninfo.h"
#include "settings/settingsstore.h"

#include <QDomElement>
#include <QString>
#include <QVariant>

#include <optional>

// The receipts of a Contact operation, made from the operator program's document (its RESPONSE
// element) and one reading of the settings. Each element read is logged, as support staff know
// it from the log.
class ContactReceipt
{
public:
    // The print slots, whose names begin the log lines of their receipts.
    static const char *const saleSignature;
    static const char *const slipSignature;

    // The document behind a Contact record, for a receipt; nothing (the reason logged under the
    // print slot's signature) when no receipt can be made from it.
    static std::optional<QDomElement> open(const QString &xml, const char *signature);
    // The text of one element of the document; an invalid value (logged) when it is missing.
    static QVariant value(const QDomElement &element, const QString &key);
    // The journal record of a document; its command is the document's text.
    static TransactionInfo record(const QDomElement &root, const QString &document);
    // How the document's sale would reach the register: its amount as written and read, the
    // fiscal receipt's total, and what keeps it from printing by itself (an amount that is not
    // plainly one, zero or less, over the register's limit of the settings, past 64 bits).
    static void checkSale(const QDomElement &root, const SettingsStore::Values &s,
                          TransactionInfo *info);
    // The task of a receipt: the fiscal one or a copy on plain paper, of a sale or a return.
    static QString sale(const QDomElement &root, const SettingsStore::Values &s, bool isFiskal,
                        bool isReturn);
    // The slip, closed by the fiscal details once the receipt has its fiscal mark.
    static QString slipHtml(const QDomElement &root, const SettingsStore::Values &s,
                            const QString &fMark, const QString &fNum);
};
