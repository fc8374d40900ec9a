#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

// The print-task language both receipt composers write: the register's commands, the text
// blocks of the tape, the slip, and values from outside made safe to stand in them.
class TaskCommands
{
public:
    // A value from outside (a Contact document, the transfer database, the register's answer) as
    // it may stand in a task: every control character and the Unicode line and paragraph
    // separators become a blank, so that the value cannot start a line of its own; ";" becomes
    // ",", so that it cannot end a command early; "#" becomes "№", so that it cannot spell the
    // register's line-break token. Ordinary values come back unchanged.
    static QString taskValue(const QString &value);
    // The same rule per line of a multi-line text of the settings (the conditions), whose lines
    // are meant as the receipt's.
    static QStringList taskLines(const QString &text);
    // taskValue() escaped for the slip's HTML.
    static QString slipValue(const QString &value);

    // The most tape lines a receipt's text block prints.
    static constexpr int maxTapeLines = 300;

    // The text in pieces of width characters (never half of a surrogate pair) joined by the
    // line-break token.
    static QString wrapLine(const QString &text, int width);

    // "pm;" + every line wrapped to the tape and followed by the line-break token + ";"; past
    // maxTapeLines the block ends with a line holding the cut mark.
    static QString textBlock(const QStringList &lines, int width);
    // Five blank lines printed before the paper is cut.
    static QString feedCommand();
    // "smde;name;price;1000;tax;0": one item of the open receipt, price in kopecks.
    static QString itemCommand(const QString &name, qint64 priceKop, int nalogNum);
    // "tmde;total;0;0;0;tax;0;0;0;": closes the receipt with its payment.
    static QString totalCommand(qint64 totalKop, int nalogNum);
    // The one command of a slip task: the HTML as base64url without padding, then LF.
    static QString slipCommand(const QString &html);

    // The total of a receipt task in kopecks (its "tmde;" command); none for a task without one.
    static std::optional<qint64> totalOf(const QString &task);

    static const QLatin1String lineBreak;
};
