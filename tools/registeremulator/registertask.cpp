/*
 * Checks a print task strictly and breaks it into what the register will print. parse first
 * rejects faults in the raw bytes and the encoding. It then turns each line into a token through
 * parseLine and its helpers, which also collect the text blocks, items, total and slip.
 * matchSequence checks the order of the tokens and sets the kind, and checkSums then compares the
 * fiscal amounts. Each step stops at the first fault, and parse then returns a fresh task that
 * holds only the error message.
 */
#include "registertask.h"

#include "tasksyntax.h"

using namespace TaskSyntax;

namespace {

// Ends each printed line inside a "pm;" block, including the last one.
const QLatin1String lineBreak("#kkm_br#");
// A block of five lines that each hold a single space; a "pm" line that equals this text exactly
// becomes a Feed token instead of a plain Block.
const QLatin1String feedLine("pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;");

} // namespace

QString RegisterTask::kindName(Kind kind)
{
    // Invalid, and any value outside the enumeration, falls through to the same text after the
    // switch.
    switch (kind) {
    case FiscalSale:
        return QStringLiteral("fiscal sale receipt");
    case FiscalReturn:
        return QStringLiteral("fiscal return receipt");
    case NonFiscalCopy:
        return QStringLiteral("non-fiscal copy");
    case Slip:
        return QStringLiteral("slip");
    case XReport:
        return QStringLiteral("X report");
    case ZReport:
        return QStringLiteral("Z report");
    case OpenShift:
        return QStringLiteral("open shift");
    case Invalid:
        break;
    }
    return QStringLiteral("invalid task");
}

RegisterTask RegisterTask::parse(const QByteArray &content)
{
    RegisterTask task;
    const auto failed = [](const QString &error) {
        RegisterTask bad;
        bad.m_error = error;
        return bad;
    };

    // A byte-order mark, a zero byte and a carriage return are all valid UTF-8, so decoding would
    // let them through; they are checked on the raw bytes, each with its own message.
    if (content.isEmpty())
        return failed(QStringLiteral("the task is empty"));
    if (content.startsWith("\xEF\xBB\xBF"))
        return failed(QStringLiteral("the task starts with a byte-order mark"));
    if (content.contains('\0'))
        return failed(QStringLiteral("the task contains a zero byte"));
    if (content.contains('\r'))
        return failed(QStringLiteral("the task contains a carriage return"));
    QString text;
    if (!decodeUtf8(content, &text))
        return failed(QStringLiteral("the task is not valid UTF-8"));

    // Only one final line feed is removed. A task that ends in two leaves an empty last line and
    // fails below: "x;\n\n" becomes "x;\n", which splits into "x;" and "".
    const bool endsWithLineFeed = text.endsWith(QLatin1Char('\n'));
    if (endsWithLineFeed)
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<Token> tokens;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            return failed(QStringLiteral("line %1 is empty").arg(i + 1));
        Token token = Block;
        if (!task.parseLine(lines.at(i), i + 1, &token))
            return failed(task.m_error);
        tokens.append(token);
    }
    if (tokens.last() == SlipToken && !endsWithLineFeed)
        return failed(QStringLiteral("\"printSlip\" is not followed by a line feed"));
    if (tokens.last() != SlipToken && endsWithLineFeed)
        return failed(QStringLiteral("a line feed follows the last command"));
    // matchSequence has to run first, because checkSums relies on the kind that it sets.
    if (!task.matchSequence(lines, tokens) || !task.checkSums())
        return failed(task.m_error);
    return task;
}

bool RegisterTask::fail(const QString &error)
{
    m_kind = Invalid;
    m_error = error;
    return false;
}

bool RegisterTask::parseLine(const QString &line, int number, Token *token)
{
    // The command name is everything before the first ";". Each branch then checks the whole line,
    // so the arguments and any trailing text are validated by the command that was chosen.
    const int semicolon = line.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return fail(QStringLiteral("line %1 %2 is not a command").arg(number).arg(quoted(line)));
    const QString name = line.left(semicolon);

    // A command without arguments must match its expected text exactly, so "x; " with a trailing
    // space is refused.
    const auto exact = [&](const QString &expected, Token result) {
        if (line != expected)
            return fail(QStringLiteral("line %1 %2: expected \"%3\"")
                                .arg(number)
                                .arg(quoted(line), expected));
        *token = result;
        return true;
    };

    if (name == QLatin1String("pm")) {
        QStringList printed;
        if (!parseBlock(line, number, &printed))
            return false;
        *token = line == feedLine ? Feed : Block;
        m_blocks.append(printed);
        return true;
    }
    if (name == QLatin1String("b")) {
        if (line == QLatin1String("b;0;;")) {
            *token = OpenSale;
            return true;
        }
        if (line == QLatin1String("b;1;;")) {
            *token = OpenReturn;
            return true;
        }
        return fail(QStringLiteral("line %1 %2: expected \"b;0;;\" or \"b;1;;\"")
                            .arg(number)
                            .arg(quoted(line)));
    }
    if (name == QLatin1String("smde")) {
        *token = ItemToken;
        return parseItem(line, number);
    }
    if (name == QLatin1String("tmde")) {
        *token = TotalToken;
        return parseTotal(line, number);
    }
    if (name == QLatin1String("printSlip")) {
        *token = SlipToken;
        return parseSlip(line, number);
    }
    if (name == QLatin1String("cut_check"))
        return exact(QStringLiteral("cut_check;"), Cut);
    if (name == QLatin1String("d"))
        return exact(QStringLiteral("d;"), DToken);
    if (name == QLatin1String("get_fiscal_mark"))
        return exact(QStringLiteral("get_fiscal_mark;0;"), Mark);
    if (name == QLatin1String("x"))
        return exact(QStringLiteral("x;"), XToken);
    if (name == QLatin1String("z"))
        return exact(QStringLiteral("z;"), ZToken);
    if (name == QLatin1String("open_session"))
        return exact(QStringLiteral("open_session;"), OpenSessionToken);
    return fail(QStringLiteral("line %1: unknown command \"%2\"").arg(number).arg(name));
}

bool RegisterTask::parseBlock(const QString &line, int number, QStringList *lines)
{
    // The shortest valid block is "pm;;", with four characters and no text lines. The closing ";"
    // is required so that the slice below removes exactly the "pm;" prefix and that final ";".
    if (line.size() < 4 || !line.endsWith(QLatin1Char(';')))
        return fail(QStringLiteral("line %1 %2: a text block ends with \";\"")
                            .arg(number)
                            .arg(quoted(line)));
    // For example, "pm;A#kkm_br#B#kkm_br#;" gives the body "A#kkm_br#B#kkm_br#".
    const QString body = line.mid(3, line.size() - 4);
    if (!body.isEmpty() && !body.endsWith(lineBreak))
        return fail(QStringLiteral("line %1 %2: the last text line is not ended by \"#kkm_br#\"")
                            .arg(number)
                            .arg(quoted(line)));
    // The body ends in the break token, so splitting always leaves an empty last piece. The
    // example gives ["A", "B", ""], which becomes ["A", "B"]; an empty body gives [""], which
    // becomes no lines at all.
    QStringList printed = body.split(lineBreak);
    printed.removeLast();
    for (const QString &text : qAsConst(printed)) {
        // The register reads a text block up to its first ";": one inside would end it early and
        // run the rest as commands.
        if (text.contains(QLatin1Char(';')))
            return fail(QStringLiteral("line %1: the text line %2 holds \";\", which ends the "
                                       "block early")
                                .arg(number)
                                .arg(quoted(text)));
        for (const QChar c : text) {
            if (breaksLines(c))
                return fail(QStringLiteral("line %1: the text line %2 holds the control "
                                           "character %3")
                                    .arg(number)
                                    .arg(quoted(text), codePoint(c)));
        }
        // The register prints characters: a surrogate pair is one, half of one is none.
        int width = 0;
        for (int i = 0; i < text.size(); ++i, ++width) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (text.at(i).isSurrogate())
                return fail(QStringLiteral("line %1: the text line %2 holds half a character")
                                    .arg(number)
                                    .arg(quoted(text)));
        }
        if (width > maxLineWidth)
            return fail(QStringLiteral("line %1: the text line %2 is %3 characters wide, the tape "
                                       "holds %4")
                                .arg(number)
                                .arg(quoted(text))
                                .arg(width)
                                .arg(maxLineWidth));
    }
    *lines = printed;
    return true;
}

bool RegisterTask::parseItem(const QString &line, int number)
{
    const QStringList fields = line.split(QLatin1Char(';'));
    const QString where = QStringLiteral("line %1 %2: ").arg(number).arg(quoted(line));
    // A correct item splits on ";" into six fields. A trailing ";" adds a seventh, empty field,
    // and that case gets its own message.
    if (fields.size() == 7 && fields.last().isEmpty())
        return fail(where + QStringLiteral("an item does not end with \";\""));
    if (fields.size() != 6)
        return fail(where
                    + QStringLiteral("an item has 6 fields \"smde;name;price;1000;tax;0\", not %1")
                              .arg(fields.size()));
    Item item;
    item.name = fields.at(1);
    if (item.name.trimmed().isEmpty())
        return fail(where + QStringLiteral("the item has no name"));
    for (const QChar c : qAsConst(item.name)) {
        if (breaksLines(c))
            return fail(where
                        + QStringLiteral("the item name holds the control character %1")
                                  .arg(codePoint(c)));
    }
    // Price and tax must pass parseNumber, so signs, decimal points and leading zeros are refused.
    // The quantity and the last field must be these exact literals.
    if (!parseNumber(fields.at(2), &item.price))
        return fail(where + QStringLiteral("the price is not a whole number of kopecks"));
    if (fields.at(3) != QLatin1String("1000"))
        return fail(where + QStringLiteral("the quantity is not 1000"));
    if (!parseNumber(fields.at(4), &item.tax))
        return fail(where + QStringLiteral("the tax number is not a whole number"));
    if (fields.at(5) != QLatin1String("0"))
        return fail(where + QStringLiteral("the last field is not 0"));
    m_items.append(item);
    return true;
}

bool RegisterTask::parseTotal(const QString &line, int number)
{
    const QStringList fields = line.split(QLatin1Char(';'));
    const QString where = QStringLiteral("line %1 %2: ").arg(number).arg(quoted(line));
    // The correct form "tmde;sum;0;0;0;tax;0;0;0;" splits into ten fields, and the last one is
    // empty because of the closing ";".
    if (fields.size() != 10 || !fields.last().isEmpty())
        return fail(where + QStringLiteral("a total reads \"tmde;sum;0;0;0;tax;0;0;0;\""));
    if (!parseNumber(fields.at(1), &m_total))
        return fail(where + QStringLiteral("the sum is not a whole number of kopecks"));
    if (!parseNumber(fields.at(5), &m_tax))
        return fail(where + QStringLiteral("the tax number is not a whole number"));
    // The indexes count from zero, but the message counts from one: a non-zero value at index 2 is
    // reported as field 3.
    for (int i : {2, 3, 4, 6, 7, 8}) {
        if (fields.at(i) != QLatin1String("0"))
            return fail(where + QStringLiteral("field %1 is not 0").arg(i + 1));
    }
    return true;
}

bool RegisterTask::parseSlip(const QString &line, int number)
{
    const QStringList fields = line.split(QLatin1Char(';'));
    const QString where = QStringLiteral("line %1: ").arg(number);
    if (fields.size() != 3 || !fields.last().isEmpty())
        return fail(where + QStringLiteral("a slip reads \"printSlip;<base64url>;\""));
    const QString data = fields.at(1);
    if (data.isEmpty())
        return fail(where + QStringLiteral("the slip is empty"));
    for (const QChar c : data) {
        if (!isBase64Url(c))
            return fail(where
                        + QStringLiteral("the slip holds \"%1\", outside the base64url alphabet "
                                         "without padding")
                                  .arg(c));
    }
    const auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray encoded = data.toLatin1();
    const QByteArray html = QByteArray::fromBase64(encoded, options);
    // A length of 4k+1 cannot come from any byte string. Re-encoding and comparing also refuses
    // input whose unused low bits are not zero: "QR" decodes to the same byte as "QQ", but it
    // re-encodes as "QQ", so it fails.
    if (data.size() % 4 == 1 || html.toBase64(options) != encoded)
        return fail(where + QStringLiteral("the slip is not well-formed base64url"));
    if (!decodeUtf8(html, &m_slipHtml))
        return fail(where + QStringLiteral("the slip is not valid UTF-8"));
    // This only checks that "<html" appears somewhere, in any case; the markup is not validated
    // further.
    if (!m_slipHtml.contains(QLatin1String("<html"), Qt::CaseInsensitive))
        return fail(where + QStringLiteral("the slip is not an HTML document"));
    return true;
}

bool RegisterTask::matchSequence(const QStringList &lines, const QList<Token> &tokens)
{
    const int n = tokens.size();
    int i = 0;
    // Consumes the next token if it is the wanted one. Otherwise it fails, naming either that
    // token's line or the end of the task. Lines and tokens share indexes, so the line number is i
    // + 1.
    const auto expect = [&](Token wanted, const QString &what) {
        if (i < n && tokens.at(i) == wanted) {
            ++i;
            return true;
        }
        if (i >= n)
            return fail(QStringLiteral("the task ends where %1 is expected").arg(what));
        return fail(QStringLiteral("line %1 %2: expected %3")
                            .arg(i + 1)
                            .arg(quoted(lines.at(i)), what));
    };
    const QString feedName = QStringLiteral("the feed \"%1\"").arg(feedLine);

    const Token first = tokens.first();
    // A slip, an X report, a Z report or a shift opening in a task of two or more lines fails,
    // wherever it stands.
    for (int k = 0; k < n; ++k) {
        const Token t = tokens.at(k);
        if ((t == SlipToken || t == XToken || t == ZToken || t == OpenSessionToken) && n > 1)
            return fail(QStringLiteral("line %1 %2: this command stands alone in its task")
                                .arg(k + 1)
                                .arg(quoted(lines.at(k))));
    }
    if (first == SlipToken || first == XToken || first == ZToken || first == OpenSessionToken) {
        m_kind = first == SlipToken ? Slip
                 : first == XToken  ? XReport
                 : first == ZToken  ? ZReport
                                    : OpenShift;
        return true;
    }

    // A receipt or a copy begins with a text block, and a Feed is also accepted in this first
    // position.
    if (first != Block && first != Feed)
        return fail(QStringLiteral("line 1 %1: a receipt starts with a text block \"pm;...;\"")
                            .arg(quoted(lines.first())));
    // m_blocks.first() is the first line's block, because every "pm" line appends exactly one
    // entry.
    m_textLines = m_blocks.first();
    i = 1;
    // Block, Feed, Cut makes a non-fiscal copy, and nothing may follow the cut.
    if (i < n && tokens.at(i) == Feed) {
        ++i;
        m_hasFeed = true;
        if (!expect(Cut, QStringLiteral("\"cut_check;\"")))
            return false;
        if (i < n)
            return fail(QStringLiteral("line %1 %2: \"cut_check;\" is the last command of a copy")
                                .arg(i + 1)
                                .arg(quoted(lines.at(i))));
        m_kind = NonFiscalCopy;
        return true;
    }
    // A fiscal receipt runs: block, opening, one or more items, total, an optional feed (returns
    // only), cut, "d;", and the fiscal mark as the last line.
    if (i < n && (tokens.at(i) == OpenSale || tokens.at(i) == OpenReturn)) {
        const bool isReturn = tokens.at(i) == OpenReturn;
        ++i;
        if (!expect(ItemToken, QStringLiteral("an item \"smde;...\"")))
            return false;
        while (i < n && tokens.at(i) == ItemToken)
            ++i;
        if (!expect(TotalToken, QStringLiteral("an item or the total \"tmde;...;\"")))
            return false;
        // The Unistream return feeds the paper before the cut, the Contact return does not.
        if (isReturn && i < n && tokens.at(i) == Feed) {
            ++i;
            m_hasFeed = true;
        }
        if (!expect(Cut, QStringLiteral("\"cut_check;\""))
            || !expect(DToken, QStringLiteral("\"d;\""))
            || !expect(Mark, QStringLiteral("\"get_fiscal_mark;0;\"")))
            return false;
        if (i < n)
            return fail(QStringLiteral("line %1 %2: \"get_fiscal_mark;0;\" is the last command")
                                .arg(i + 1)
                                .arg(quoted(lines.at(i))));
        m_kind = isReturn ? FiscalReturn : FiscalSale;
        return true;
    }
    // The second line is neither a feed nor an opening here, or it is missing, so this call always
    // fails; it is used only to build the message.
    return expect(Feed, QStringLiteral("\"b;0;;\", \"b;1;;\" or ") + feedName);
}

bool RegisterTask::checkSums()
{
    // Copies, slips and reports carry no amounts to compare.
    if (!isFiscal())
        return true;
    quint64 sum = 0;
    // Every item must use the total's tax number, and the prices must add up to the total exactly.
    // For example, items of 15150 and 5050 kopecks need a total of 20200.
    for (const Item &item : qAsConst(m_items)) {
        sum += item.price;
        if (item.tax != m_tax)
            return fail(QStringLiteral("the item \"%1\" has tax number %2, the total %3")
                                .arg(item.name)
                                .arg(item.tax)
                                .arg(m_tax));
    }
    if (sum != m_total)
        return fail(QStringLiteral("the total %1 differs from the sum of the items %2")
                            .arg(m_total)
                            .arg(sum));
    return true;
}
