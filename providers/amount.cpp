#include "providers/amount.h"

#include "base/texts.h"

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
