// The amount text of an operation to kopecks. No text may lead to undefined behaviour; an amount
// as people write it comes out exact; the one reading tells a plain amount from every other
// text, and never disagrees with the conversion where it reads a number.

#include "providers/amount.h"
#include "taskcheck.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
[[noreturn]] void fail(const QString &text, const char *what, long long got, long long expected)
{
    std::fprintf(stderr, "\"%s\": %s %lld, not %lld\n", qPrintable(text), what, got, expected);
    std::abort();
}

// What the conversion rule makes of digits, sign and fraction: the kopecks in 128 bits.
__int128 ruleKopecks(const QString &sign, const QString &whole, const QString &fraction)
{
    // Saturated far past 64 bits, so that the check itself cannot overflow.
    const __int128 ceiling = static_cast<__int128>(1) << 100;
    __int128 roubles = 0;
    for (const QChar c : whole)
        roubles = roubles >= ceiling ? ceiling : roubles * 10 + (c.unicode() - '0');
    const __int128 magnitude
            = roubles * 100 + fraction.left(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    return sign.isEmpty() ? magnitude : -magnitude;
}

void checkText(const QString &text)
{
    const qint64 kopecks = static_cast<qint64>(Amount::convStringSummToMDE(text));
    const Amount::Reading reading = Amount::read(text);
    if (reading.text != text)
        fail(text, "kept a text of length", reading.text.size(), text.size());

    // An amount as people write it: a sign, whole roubles, a point or a comma and any number of
    // fraction digits, of which the first two count (one digit counting tens), blanks around.
    static const QRegularExpression written(
            QStringLiteral("^[ \\t]*(-?)([0-9]{0,15})(?:[.,]([0-9]*))?[ \\t]*$"));
    const QRegularExpressionMatch match = written.match(text);
    if (match.hasMatch() && !(match.captured(2).isEmpty() && match.captured(3).isEmpty())) {
        const qint64 expected = static_cast<qint64>(
                ruleKopecks(match.captured(1), match.captured(2), match.captured(3)));
        if (kopecks != expected)
            fail(text, "converted to", kopecks, expected);
        if (reading.kopecks != expected)
            fail(text, "read as", reading.kopecksOrZero(), expected);
    }

    // Plainly an amount: digits, one separator with digits after it, a leading minus, and past
    // two fraction digits only zeros. Nothing else is plain, and a plain amount is read exactly
    // or said to be past 64 bits.
    static const QRegularExpression plain(QStringLiteral("^(-?)([0-9]+)(?:[.,]([0-9]{1,2})0*)?$"));
    const QRegularExpressionMatch isPlain = plain.match(text.trimmed());
    if (isPlain.hasMatch()) {
        const __int128 expected
                = ruleKopecks(isPlain.captured(1), isPlain.captured(2), isPlain.captured(3));
        const bool fits = expected <= std::numeric_limits<qint64>::max()
                && expected >= -std::numeric_limits<qint64>::max();
        if (fits && (reading.problem != Amount::Problem::None || reading.kopecks != expected))
            fail(text, "plain amount read as", reading.kopecksOrZero(), qint64(expected));
        if (!fits && (reading.problem != Amount::Problem::PastRange || reading.kopecks))
            fail(text, "amount past 64 bits has problem", int(reading.problem),
                 int(Amount::Problem::PastRange));
    } else if (reading.problem == Amount::Problem::None) {
        fail(text, "not plain, yet read without a problem as", reading.kopecksOrZero(), 0);
    }
    // No kopecks exactly when the text cannot be read or is past range.
    const bool none = reading.problem == Amount::Problem::Unreadable
            || reading.problem == Amount::Problem::PastRange;
    if (none == reading.kopecks.has_value())
        fail(text, "kopecks present", reading.kopecks.has_value(), !none);
    // Where the reading finds a number, the conversion finds the same one.
    if (reading.kopecks && kopecks != *reading.kopecks)
        fail(text, "converted, unlike the reading, to", kopecks, *reading.kopecks);

    // The sums of a receipt never wrap.
    if (reading.kopecks) {
        const std::optional<qint64> scaled = Amount::scaled(*reading.kopecks, 6550);
        const __int128 exact = static_cast<__int128>(*reading.kopecks) * 6550 / 100;
        if (scaled.has_value()
            != (exact <= std::numeric_limits<qint64>::max()
                && exact >= -std::numeric_limits<qint64>::max()))
            fail(text, "scaled past 64 bits as", scaled.value_or(0), 0);
        const std::optional<qint64> sum = Amount::sum(*reading.kopecks, *reading.kopecks);
        if (sum && *sum != static_cast<__int128>(*reading.kopecks) * 2)
            fail(text, "doubled to", *sum, 0);
    }
}

// A value of the transfer database: never undefined behaviour, and exact for kopecks.
void checkDouble(const uint8_t *data, size_t size)
{
    if (size < sizeof(double))
        return;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    const Amount::Reading reading = Amount::ofDouble(value);
    const QString text = Amount::decimalText(value);
    if (!std::isfinite(value)) {
        if (reading.problem != Amount::Problem::Unreadable)
            fail(text, "read a value that is not finite with problem", int(reading.problem), 1);
        return;
    }
    if (text.contains(QLatin1Char('e')) || text.toDouble() != value)
        fail(text, "is no exact decimal text, length", text.size(), 0);
    // Whole kopecks come back as themselves.
    const qint64 kop = static_cast<qint64>(data[0]) * 1000003 + data[1];
    const Amount::Reading exact = Amount::ofDouble(double(kop) / 100.0);
    if (exact.kopecks != kop || exact.problem != Amount::Problem::None)
        fail(exact.text, "whole kopecks read as", exact.kopecksOrZero(), kop);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TaskCheck::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkText(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    checkDouble(data, size);
    return 0;
}
