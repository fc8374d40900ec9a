#pragma once

#include "providers/qprinttaskwriter.h"

#include <QString>

class QContactProvider;
class QUnistreamProvider;

// Which source writes which receipt: the provider's name (in any case) picks the source, the
// kind picks its print routine.
class ReceiptRouter
{
public:
    enum class Kind { Sale, Return, Slip };

    // What the journal row gives the receipt: a Contact operation's document, a slip's fiscal
    // data.
    struct RowData
    {
        QString command;
        QString fiskalMark;
        QString fiskalDocId;
    };

    ReceiptRouter(QUnistreamProvider *unistream, QContactProvider *contact);

    static bool isUnistream(const QString &provider);
    static bool isContact(const QString &provider);

    // Writes the task fName; false when no task was written (an unknown provider included).
    // beforeWrite runs between composing the task and writing it.
    bool write(Kind kind, const QString &provider, quint64 trId, bool isFiskal, const RowData &row,
               const QString &fName, const QPrintTaskWriter::BeforeWrite &beforeWrite,
               QString *reason) const;

private:
    QUnistreamProvider *m_unistream;
    QContactProvider *m_contact;
};
