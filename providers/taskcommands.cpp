/*
 * Composes the register's print-task commands as text and makes values from outside fit in them.
 * Such values pass through taskValue(), or slipValue() for the slip's HTML, before they stand in a
 * command. textBlock() wraps each line to the tape width through wrapLine() and caps the block at
 * maxTapeLines, and totalOf() reads back the total that totalCommand() writes.
 */
#include "providers/taskcommands.h"

#include "providers/receipttext.h"

#include <QDebug>

#include <limits>

const QLatin1String TaskCommands::lineBreak("#kkm_br#");

namespace {
bool breaksLines(QChar c)
{
    // Carriage return, line feed and tab are control characters, so each becomes a blank.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}
} // namespace

QString TaskCommands::taskValue(const QString &value)
{
    // Shared with the value until the first change.
    QString result = value;
    for (int i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        // Every replacement is one code unit, so the length and the indices of the loop stay as
        // they were.
        if (c == QLatin1Char(';'))
            result[i] = QLatin1Char(',');
        // '#' could spell the register's line-break token inside a value.
        else if (c == QLatin1Char('#'))
            result[i] = QChar(0x2116);
        else if (breaksLines(c))
            result[i] = QLatin1Char(' ');
    }
    return result;
}

QStringList TaskCommands::taskLines(const QString &text)
{
    // Empty lines are kept, so a blank line of the settings text stays a blank line of the
    // receipt.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString &line : lines)
        line = taskValue(line);
    return lines;
}

QString TaskCommands::slipValue(const QString &value)
{
    return taskValue(value).toHtmlEscaped();
}

QString TaskCommands::wrapLine(const QString &text, int width)
{
    // A width of zero or less leaves the text whole.
    if (width <= 0 || text.size() <= width)
        return text;
    // Each piece is copied once into a result sized in advance: a long value from outside must
    // cost its length, not its square.
    const qint64 pieces = (qint64(text.size()) + width - 1) / width;
    // For example, 10 code units at width 4 make 3 pieces and 10 + 2 × 8 = 26 code units. Pieces
    // are counted here in code units while a piece spans width characters, so surrogate pairs can
    // mean fewer pieces; the figure only sizes the reservation.
    const qint64 size = text.size() + (pieces - 1) * lineBreak.size();
    QString result;
    // Past int's range nothing is reserved, and the appends grow the string as usual.
    if (size <= std::numeric_limits<int>::max())
        result.reserve(int(size));
    for (int from = 0; from < text.size();) {
        int to = from;
        // A piece spans whole characters, so a surrogate pair at its edge stays together and the
        // piece may hold more than width code units.
        for (int n = 0; n < width && to < text.size(); ++n)
            to = ReceiptText::nextCharacter(text, to);
        if (from > 0)
            result += lineBreak;
        result.append(text.constData() + from, to - from);
        from = to;
    }
    return result;
}

QString TaskCommands::textBlock(const QStringList &lines, int width)
{
    QString block = QStringLiteral("pm;");
    int printed = 0;
    for (int l = 0; l < lines.size(); ++l) {
        // An empty line splits into one empty piece and still prints as a blank tape line.
        const QStringList pieces = wrapLine(lines.at(l), width).split(lineBreak);
        for (int p = 0; p < pieces.size(); ++p) {
            const bool last = l == lines.size() - 1 && p == pieces.size() - 1;
            // With more text still to come, the last allowed line is given to the cut mark
            // instead, so the block never prints more than maxTapeLines lines: 299 lines of text,
            // then the mark.
            if (printed == maxTapeLines - 1 && !last) {
                // The log line keeps its old wording: the logs are compared across versions.
                qWarning() << "QString QProvider::textBlock(QStringList, int)"
                           << "Текст чека обрезан до" << maxTapeLines << "строк";
                return block + ReceiptText::cutMark + lineBreak + QLatin1Char(';');
            }
            block += pieces.at(p) + lineBreak;
            ++printed;
        }
    }
    block += QLatin1Char(';');
    return block;
}

QString TaskCommands::feedCommand()
{
    return QStringLiteral("pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;");
}

QString TaskCommands::slipCommand(const QString &html)
{
    // The URL alphabet without padding leaves out "+", "/" and "=", and no ";" can end the command
    // early.
    const QByteArray encoded = html.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                      | QByteArray::OmitTrailingEquals);
    return QStringLiteral("printSlip;") + QString::fromLatin1(encoded) + QStringLiteral(";\n");
}

QString TaskCommands::itemCommand(const QString &name, qint64 priceKop, int nalogNum)
{
    return QStringLiteral("smde;%1;%2;1000;%3;0")
            .arg(name, QString::number(priceKop), QString::number(nalogNum));
}

QString TaskCommands::totalCommand(qint64 totalKop, int nalogNum)
{
    return QStringLiteral("tmde;%1;0;0;0;%2;0;0;0;")
            .arg(QString::number(totalKop), QString::number(nalogNum));
}

std::optional<qint64> TaskCommands::totalOf(const QString &task)
{
    const QLatin1String total("tmde;");
    for (const QString &line : task.split(QLatin1Char('\n'))) {
        if (!line.startsWith(total))
            continue;
        bool ok = false;
        const qint64 kopecks
                = line.mid(total.size()).section(QLatin1Char(';'), 0, 0).toLongLong(&ok);
        // Only the first "tmde;" line counts: "tmde;150000;0;..." gives 150000, and a first field
        // that is not a whole number gives none without looking further.
        return ok ? std::optional<qint64>(kopecks) : std::nullopt;
    }
    return std::nullopt;
}
