#include "providers/qprovider.h"

#include <QDebug>
#include <QTextCodec>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <optional>

const QLatin1String QProvider::lineBreak("#kkm_br#");
const QString QProvider::cutMark = QString(QChar(0x2026));

namespace {
// Largest number of roubles whose kopecks still fit 64 bits.
constexpr qint64 maxRoubles = std::numeric_limits<qint64>::max() / 100;

// The whole part of an amount in kopecks; none when it is not a number. An empty part ("" of
// ".5") is none roubles.
std::optional<qint64> wholeKopecks(const QString &part)
{
    if (part.isEmpty() || part == QLatin1String("-") || part == QLatin1String("+"))
        return 0;
    bool ok = false;
    const qint64 roubles = part.toLongLong(&ok);
    if (!ok || roubles > maxRoubles || roubles < -maxRoubles)
        return std::nullopt;
    return roubles * 100;
}

// The kopecks of a fraction: its first two digits, a single digit counting tens ("5" of "12.5"
// is fifty); further digits are cut off. Anything but digits is no number: 0.
qint64 fractionKopecks(const QString &part)
{
    const QString digits = part.left(2);
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return digits.isEmpty() ? 0 : digits.leftJustified(2, QLatin1Char('0')).toLongLong();
}

// Where the character after the one at i begins: a surrogate pair is one character.
int nextCharacter(const QString &text, int i)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

// Where the count-th character of text begins; its size when it has fewer.
int characterIndex(const QString &text, int count)
{
    int i = 0;
    for (int n = 0; n < count && i < text.size(); ++n)
        i = nextCharacter(text, i);
    return i;
}

bool breaksLines(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}
} // namespace

void QProvider::registerMetaType()
{
    qRegisterMetaType<QProvider::transactionInfo>("QProvider::transactionInfo");
}

namespace {
qint64 convert(const QString &str, bool log)
{
    QString sep;
    if (str.contains(QLatin1Char('.')))
        sep = QStringLiteral(".");
    if (str.contains(QLatin1Char(',')))
        sep = QStringLiteral(",");

    const QString text = str.trimmed();
    qint64 result = 0;
    if (sep.isEmpty()) {
        result = wholeKopecks(text).value_or(0);
    } else {
        if (log)
            qDebug() << "sep=" << sep;
        const QStringList parts = text.split(sep, Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            // The sign belongs to the whole amount: "-0.5" is minus fifty kopecks.
            const bool negative = parts.at(0).startsWith(QLatin1Char('-'));
            const qint64 whole = wholeKopecks(parts.at(0)).value_or(0);
            const qint64 kop = fractionKopecks(parts.at(1));
            if (log)
                qDebug() << "A=" << whole << "  B=" << kop;
            // Past 64 bits the amount is no number: 0, never a wrapped value.
            const std::optional<qint64> sum = Amount::sum(whole, negative ? -kop : kop);
            result = sum.value_or(0);
        }
    }
    return result;
}
} // namespace

quint64 QProvider::convStringSummToMDE(QString str)
{
    qDebug() << "static quint64 QProvider::convStringSummToMDE(QString)"
             << "str=" << str;
    return static_cast<quint64>(convert(str, true));
}

qint64 QProvider::kopecksOf(const QString &text)
{
    return convert(text, false);
}

QString QProvider::taskValue(const QString &value)
{
    // Shared with the value until the first change.
    QString result = value;
    for (int i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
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

QStringList QProvider::taskLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString &line : lines)
        line = taskValue(line);
    return lines;
}

QString QProvider::slipValue(const QString &value)
{
    return taskValue(value).toHtmlEscaped();
}

QString QProvider::bounded(const QString &value)
{
    // Two code units a character at most: a shorter text is within the bound.
    if (value.size() <= maxValueLength)
        return value;
    const int end = characterIndex(value, maxValueLength);
    if (end >= value.size())
        return value;
    return value.left(characterIndex(value, maxValueLength - 1)) + cutMark;
}

QString QProvider::initial(const QString &name)
{
    return name.isEmpty() ? QString() : name.left(nextCharacter(name, 0));
}

int QProvider::characters(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); i = nextCharacter(text, i))
        ++n;
    return n;
}

QString QProvider::wrapLine(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    // Each piece is copied once into a result sized in advance: a long value from outside must
    // cost its length, not its square.
    const qint64 pieces = (qint64(text.size()) + width - 1) / width;
    const qint64 size = text.size() + (pieces - 1) * lineBreak.size();
    QString result;
    if (size <= std::numeric_limits<int>::max())
        result.reserve(int(size));
    for (int from = 0; from < text.size();) {
        int to = from;
        for (int n = 0; n < width && to < text.size(); ++n)
            to = nextCharacter(text, to);
        if (from > 0)
            result += lineBreak;
        result.append(text.constData() + from, to - from);
        from = to;
    }
    return result;
}

QString QProvider::fromWin1251(const QString &text)
{
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(text.toLatin1());
}

QString QProvider::transferTypeName(int type)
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

QString QProvider::textBlock(const QStringList &lines, int width)
{
    QString block = QStringLiteral("pm;");
    int printed = 0;
    for (int l = 0; l < lines.size(); ++l) {
        const QStringList pieces = wrapLine(lines.at(l), width).split(lineBreak);
        for (int p = 0; p < pieces.size(); ++p) {
            const bool last = l == lines.size() - 1 && p == pieces.size() - 1;
            if (printed == maxTapeLines - 1 && !last) {
                qWarning() << "QString QProvider::textBlock(QStringList, int)"
                           << "Текст чека обрезан до" << maxTapeLines << "строк";
                return block + cutMark + lineBreak + QLatin1Char(';');
            }
            block += pieces.at(p) + lineBreak;
            ++printed;
        }
    }
    block += QLatin1Char(';');
    return block;
}

QString QProvider::feedCommand()
{
    return QStringLiteral("pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;");
}

QString QProvider::slipCommand(const QString &html)
{
    const QByteArray encoded = html.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                      | QByteArray::OmitTrailingEquals);
    return QStringLiteral("printSlip;") + QString::fromLatin1(encoded) + QStringLiteral(";\n");
}

QString QProvider::itemCommand(const QString &name, qint64 priceKop, int nalogNum)
{
    return QStringLiteral("smde;%1;%2;1000;%3;0")
            .arg(name, QString::number(priceKop), QString::number(nalogNum));
}

QString QProvider::totalCommand(qint64 totalKop, int nalogNum)
{
    return QStringLiteral("tmde;%1;0;0;0;%2;0;0;0;")
            .arg(QString::number(totalKop), QString::number(nalogNum));
}

qint64 QProvider::percentOfKopecks(double ratePercent, qint64 amountKop)
{
    // A millionth of a percent times kopecks: 128 bits hold any product of the two.
    const __int128 product = static_cast<__int128>(amountKop) * qRound64(ratePercent * 1e6);
    return static_cast<qint64>(product / 100000000);
}

QString QProvider::number(double value)
{
    // Defined as printf in the C locale: Qt's own conversion rounds a tie away from zero.
    char digits[32];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value,
                                                   std::chars_format::general, 6);
    if (end.ec != std::errc())
        return QString();
    return QString::fromLatin1(digits, int(end.ptr - digits));
}

double QProvider::amountOf(const QString &text)
{
    return double(Amount::read(text).kopecksOrZero()) / 100.0;
}

std::optional<qint64> QProvider::totalOf(const QString &task)
{
    const QLatin1String total("tmde;");
    for (const QString &line : task.split(QLatin1Char('\n'))) {
        if (!line.startsWith(total))
            continue;
        bool ok = false;
        const qint64 kopecks
                = line.mid(total.size()).section(QLatin1Char(';'), 0, 0).toLongLong(&ok);
        return ok ? std::optional<qint64>(kopecks) : std::nullopt;
    }
    return std::nullopt;
}
