#pragma once

#include "base/inputlimits.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the cash-register server's answer to a print task says about the fiscal receipt. The
// answer is UTF-8 text up to the first zero byte, in LF lines of four ';' fields; a
// get_fiscal_mark line carries, base64url-encoded in its fourth field, an XML document whose
// first GetFiskalMarkById element holds the fiscal document number and the fiscal mark.
class AnswerFile
{
public:
    struct FiskalData
    {
        QString docId;
        QString mark;
        bool operator==(const FiskalData &other) const
        {
            return docId == other.docId && mark == other.mark;
        }
    };

    // Why an answer holds no fiscal data.
    enum class Reason {
        HasData, // at least one record was found
        NoFiscalLine, // no get_fiscal_mark line before the end or a line of other than 4 fields
        UnreadableXml, // the last get_fiscal_mark line's XML could not be read
        NoMarkElement, // the last get_fiscal_mark line's XML has no GetFiskalMarkById
        Rejected, // over the size limit, or an XML nested too deep: nothing of it is taken
    };

    struct Reading
    {
        QList<FiskalData> records; // in the order of their lines
        Reason reason = Reason::NoFiscalLine;
        InputLimits::Refusal refusal = InputLimits::Refusal::None; // why it was rejected
    };

    // Bytes beyond the size limit need not be given: more than the limit is rejected anyway.
    static Reading read(const QByteArray &bytes);
};
