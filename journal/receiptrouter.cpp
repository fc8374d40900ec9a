/*
 * Sends one receipt task to the print routine of the source that the provider names, matched in
 * any case. The row's fiscal data, its command and the task's file name are passed along. A
 * provider that matches neither source writes nothing and gives false.
 */
#include "journal/receiptrouter.h"

#include "providers/qcontactprovider.h"
#include "providers/qunistreamprovider.h"

ReceiptRouter::ReceiptRouter(QUnistreamProvider *unistream, QContactProvider *contact)
    : m_unistream(unistream)
    , m_contact(contact)
{ }

bool ReceiptRouter::isUnistream(const QString &provider)
{
    return provider.compare(QLatin1String("Unistream"), Qt::CaseInsensitive) == 0;
}

bool ReceiptRouter::isContact(const QString &provider)
{
    return provider.compare(QLatin1String("Contact"), Qt::CaseInsensitive) == 0;
}

bool ReceiptRouter::write(Kind kind, const QString &provider, quint64 trId, bool isFiskal,
                          const RowData &row, const QString &fName,
                          const QPrintTaskWriter::BeforeWrite &beforeWrite, QString *reason) const
{
    // Unistream receipts are found by the transfer id, and each kind has a routine of its own.
    // Only a sale takes the fiscal flag.
    if (isUnistream(provider)) {
        switch (kind) {
        case Kind::Slip:
            return m_unistream->printSlipSaleCheck(trId, row.fiskalMark, row.fiskalDocId, fName,
                                                   beforeWrite, reason);
        case Kind::Return:
            return m_unistream->printReturnSaleCheck(trId, fName, beforeWrite, reason);
        case Kind::Sale:
            return m_unistream->printSaleCheck(trId, isFiskal, fName, beforeWrite, reason);
        }
    }
    // Contact receipts are built from the row's stored command. A return goes through the sale
    // routine with its return flag set, so only the slip has a routine of its own.
    if (isContact(provider)) {
        if (kind == Kind::Slip)
            return m_contact->printSlipSaleCheck(row.command, row.fiskalMark, row.fiskalDocId,
                                                 fName, beforeWrite, reason);
        return m_contact->printSaleCheck(row.command, isFiskal, kind == Kind::Return, fName,
                                         beforeWrite, reason);
    }
    // reason is left untouched here, so the caller's text stands.
    return false;
}
