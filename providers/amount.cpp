#include "providers/amount.h"

#include "base/texts.h"

#include <QDebug>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace {
constexpr qint64 maxKopecks = std::numeric_limits<qint64>::max();

bool digitsOnly(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The whole roubles of digits in kopecks; none past 64 bits.
std::optional<qint64> wholeKopecks(const QString &digits)
{
    qint64 roubles = 0;
    for (const QChar c : digits) {
        const int digit = c.unicode() - '0';
        if (roubles > (maxKopecks / 100 - digit) / 10)
            return std::nullopt;
        roubles = roubles * 10 + digit;
    }
    return roubles * 100;
}
} // namespace

Amount::Reading Amount::read(const QString &written)
{
    Reading r;
    r.text = written;
    const QString text = written.trimmed();
    // A comma wins over a point, as in the conversion rule.
    QChar separator;
    if (text.contains(QLatin1Char('.')))
        separator = QLatin1Char('.');
    if (text.contains(QLatin1Char(',')))
        separator = QLatin1Char(',');
    QString whole = text;
    QString fraction;
    if (!separator.isNull()) {
        const QStringList parts = text.split(separator, Qt::KeepEmptyParts);
        if (parts.size() != 2)
            return r;
        whole = parts.at(0);
        fraction = parts.at(1);
    }
    bool plain = true;
    bool negative = false;
    if (whole.startsWith(QLatin1Char('-'))) {
        negative = true;
        whole.remove(0, 1);
    } else if (whole.startsWith(QLatin1Char('+'))) {
        plain = false;
        whole.remove(0, 1);
    }
    // The rule reads the whole part and the first two fraction characters; anything after
    // them is not read, and is no plain amount unless it is zeros.
    const QString kopeckDigits = fraction.left(2);
    const QString rest = fraction.mid(2);
    if (!digitsOnly(whole) || !digitsOnly(kopeckDigits)
        || (whole.isEmpty() && kopeckDigits.isEmpty()))
        return r;
    if (whole.isEmpty() || (!separator.isNull() && fraction.isEmpty()))
        plain = false;
    for (const QChar c : rest) {
        if (c != QLatin1Char('0'))
            plain = false;
    }
    const std::optional<qint64> roubles = wholeKopecks(whole);
    const qint64 kop = kopeckDigits.isEmpty()
            ? 0
            : kopeckDigits.leftJustified(2, QLatin1Char('0')).toLongLong();
    if (!roubles || *roubles > maxKopecks - kop) {
        r.problem = Problem::PastRange;
        return r;
    }
    r.kopecks = negative ? -(*roubles + kop) : *roubles + kop;
    r.problem = plain ? Problem::None : Problem::NotPlain;
    return r;
}

QString Amount::decimalText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // The shortest text that reads back as the same double, in fixed notation: up to 309 digits
    // before the point and 17 after it.
    char digits[400];
    const std::to_chars_result end
            = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed);
    if (end.ec != std::errc())
        return QString();
    return QString::fromLatin1(digits, int(end.ptr - digits));
}

Amount::Reading Amount::ofDouble(std::optional<double> value)
{
    if (!value) {
        Reading none;
        return none;
    }
    Reading r = read(decimalText(*value));
    if (!std::isfinite(*value))
        r.text = QString::number(*value);
    return r;
}

Amount::Problem Amount::ofSale(qint64 kopecks, qint64 limitKop)
{
    if (kopecks <= 0)
        return Problem::NotPositive;
    if (kopecks > limitKop)
        return Problem::OverLimit;
    return Problem::None;
}

Amount::Problem Amount::worse(Problem a, Problem b)
{
    if (a == Problem::None)
        return b;
    if (b == Problem::None)
        return a;
    return int(a) < int(b) ? a : b;
}

qint64 Amount::limitOf(double roubles)
{
    // Taken to the kopeck; a limit that is no positive amount is no limit the register has.
    if (!std::isfinite(roubles) || roubles <= 0 || roubles * 100 >= double(maxKopecks))
        return defaultLimitKop;
    return qRound64(roubles * 100);
}

std::optional<qint64> Amount::scaled(qint64 kopecks, qint64 rate)
{
    const __int128 value = static_cast<__int128>(kopecks) * rate / 100;
    if (value > maxKopecks || value < -maxKopecks)
        return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<qint64> Amount::sum(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

namespace {
struct Code
{
    Amount::Problem problem;
    const char *name;
};
constexpr Code codes[] = {{Amount::Problem::Unreadable, "unreadable"},
                          {Amount::Problem::PastRange, "past-range"},
                          {Amount::Problem::NotPlain, "not-plain"},
                          {Amount::Problem::NotPositive, "not-positive"},
                          {Amount::Problem::OverLimit, "over-limit"}};
} // namespace

QString Amount::codeOf(Problem problem)
{
    for (const Code &code : codes) {
        if (code.problem == problem)
            return QString::fromLatin1(code.name);
    }
    return QString();
}

Amount::Problem Amount::fromCode(const QString &name)
{
    for (const Code &code : codes) {
        if (name == QLatin1String(code.name))
            return code.problem;
    }
    return Problem::None;
}

QString Amount::why(Problem problem, qint64 limitKop)
{
    switch (problem) {
    case Problem::None:
        break;
    case Problem::Unreadable:
        return Texts::amountUnreadable();
    case Problem::PastRange:
        return Texts::amountPastRange();
    case Problem::NotPlain:
        return Texts::amountNotPlain();
    case Problem::NotPositive:
        return Texts::amountNotPositive();
    case Problem::OverLimit:
        return Texts::amountOverLimit(limitKop);
    }
    return QString();
}

namespace {
// The conversion of convStringSummToMDE(): what cannot be read counts 0.
namespace lenient {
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
} // namespace lenient
} // namespace

quint64 Amount::convStringSummToMDE(QString str)
{
    // The log line keeps its old wording: the logs are compared across versions.
    qDebug() << "static quint64 QProvider::convStringSummToMDE(QString)"
             << "str=" << str;
    return static_cast<quint64>(lenient::convert(str, true));
}

qint64 Amount::kopecksOf(const QString &text)
{
    return lenient::convert(text, false);
}

double Amount::amountOf(const QString &text)
{
    return double(Amount::read(text).kopecksOrZero()) / 100.0;
}

qint64 Amount::percentOfKopecks(double ratePercent, qint64 amountKop)
{
    // A millionth of a percent times kopecks: 128 bits hold any product of the two.
    const __int128 product = static_cast<__int128>(amountKop) * qRound64(ratePercent * 1e6);
    return static_cast<qint64>(product / 100000000);
}

QString Amount::number(double value)
{
    // Defined as printf in the C locale: Qt's own conversion rounds a tie away from zero.
    char digits[32];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value,
                                                   std::chars_format::general, 6);
    if (end.ec != std::errc())
        return QString();
    return QString::fromLatin1(digits, int(end.ptr - digits));
}
