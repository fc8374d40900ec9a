/*
 * Measures, cuts and decodes receipt text, stepping through a QString with nextCharacter() so that
 * a surrogate pair is never split; bounded() finds its cut points through characterIndex(), and
 * characters() and initial() use the same step.
 */
#include "providers/receipttext.h"

#include <QTextCodec>

const QString ReceiptText::cutMark = QString(QChar(0x2026));

namespace {
// Where the count-th character of text begins; its size when it has fewer.
int characterIndex(const QString &text, int count)
{
    int i = 0;
    // Stops at the text's end, so a count past the text gives its size: for "a", a surrogate pair,
    // then "b", a count of 3 gives 4.
    for (int n = 0; n < count && i < text.size(); ++n)
        i = ReceiptText::nextCharacter(text, i);
    return i;
}
} // namespace

int ReceiptText::nextCharacter(const QString &text, int i)
{
    // A lone surrogate counts as a character of its own.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

QString ReceiptText::bounded(const QString &value)
{
    // Two code units a character at most: a shorter text is within the bound.
    if (value.size() <= maxValueLength)
        return value;
    const int end = characterIndex(value, maxValueLength);
    // Reaching the size means the text has at most 256 characters, e.g. 256 pairs in 512 code
    // units; otherwise 255 characters are kept and the cut mark is the 256th.
    if (end >= value.size())
        return value;
    return value.left(characterIndex(value, maxValueLength - 1)) + cutMark;
}

QString ReceiptText::initial(const QString &name)
{
    return name.isEmpty() ? QString() : name.left(nextCharacter(name, 0));
}

int ReceiptText::characters(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); i = nextCharacter(text, i))
        ++n;
    return n;
}

QString ReceiptText::fromWin1251(const QString &text)
{
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(text.toLatin1());
}

QString ReceiptText::transferTypeName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("Стандартный денежный перевод между физическими лицами");
    case 100:
        return QStringLiteral("Пополнение банковского счета или электронного кошелька");
    case 300:
        return QStringLiteral("Универсальный банковский платеж");
    default:
        return QStringLiteral("Оплата услуг");
    }
}
