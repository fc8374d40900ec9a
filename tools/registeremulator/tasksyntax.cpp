/*
 * Small helpers for the task parser: checks for numbers, encoding, the base64url alphabet and
 * line-breaking characters, plus the quoting and code-point forms used in error messages.
 */
#include "tasksyntax.h"

#include <QTextCodec>

bool TaskSyntax::parseNumber(const QString &text, quint64 *value)
{
    // The length and the leading zero are checked before any digit, so "0" passes while "00" and
    // "0123" fail.
    if (text.isEmpty() || text.size() > 15)
        return false;
    if (text.size() > 1 && text.at(0) == QLatin1Char('0'))
        return false;
    quint64 v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + static_cast<quint64>(c.unicode() - '0');
    }
    *value = v;
    return true;
}

QString TaskSyntax::quoted(const QString &line)
{
    const int limit = 60;
    if (line.size() <= limit)
        return QLatin1Char('"') + line + QLatin1Char('"');
    return QLatin1Char('"') + line.left(limit) + QStringLiteral("...\"");
}

bool TaskSyntax::decodeUtf8(const QByteArray &bytes, QString *text)
{
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars counts the bytes of a sequence cut off at the end, so truncated input fails
    // as well as invalid bytes.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool TaskSyntax::isBase64Url(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_');
}

bool TaskSyntax::breaksLines(QChar c)
{
    // Other_Control covers the C0 and C1 controls, so a tab is refused just like a line feed.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}

QString TaskSyntax::codePoint(QChar c)
{
    // toUpper affects only the hex digits: 0x1b gives "U+001B".
    return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}
