#pragma once

#include <QByteArray>
#include <QString>

// How much of the files other programs drop into the shared folder Ostrel parses. The DOM parser
// recurses once per level of nesting, and a deep enough document ends the process; so a
// document is measured first: its size, then its depth, in one linear pass that stops at the
// limit.
class InputLimits
{
public:
    enum class Refusal { None, TooLarge, TooDeep };

    static constexpr qint64 maxSize = 1024 * 1024; // bytes of a file, characters of a text
    static constexpr int maxDepth = 64;

    static Refusal ofSize(qint64 size);
    // The size, then the nesting of an XML document, as the file's bytes or as text.
    static Refusal ofXml(const QByteArray &document);
    static Refusal ofXml(const QString &document);
    // Why a document was refused, in the words the log and the cashier read.
    static QString reason(Refusal refusal);
};
