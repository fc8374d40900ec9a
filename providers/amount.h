#pragma once

#include <QString>

#include <optional>

// The amount of an operation read once, by the conversion rule of the print tasks (a comma or a
// point before the kopecks, one fraction digit counting tens, digits past two cut off, 64-bit
// kopecks), and whether it is plainly a sale's amount. The receipt's text, the journal and the
// register's lines all take their amount from one reading, so they cannot disagree; an amount
// that is not plainly one is kept from automatic printing.
class Amount
{
public:
    enum class Problem {
        None,
        Unreadable, // no amount can be read from the text at all
        PastRange, // more kopecks than 64 bits hold
        NotPlain, // readable, but not written as digits with one separator and a leading minus
        NotPositive, // zero or negative for a sale
        OverLimit, // more than the register takes
    };

    struct Reading
    {
        QString text; // as written
        std::optional<qint64> kopecks; // none when the text cannot be read at all or is past range
        Problem problem = Problem::Unreadable;

        qint64 kopecksOrZero() const { return kopecks.value_or(0); }
    };

    // The register's largest amount: 99,999,999.99.
    static constexpr qint64 defaultLimitKop = 9999999999LL;

    // The text read by the conversion rule. Blanks around the text are no fault; a fraction of
    // more than two digits is plain only when the extra digits are zeros ("1500.000").
    static Reading read(const QString &text);
    // A value of the transfer database (a double, or none for NULL) read the same way, through
    // its shortest decimal text.
    static Reading ofDouble(std::optional<double> value);
    // The shortest decimal text of a double without an exponent ("10000000", "1234.29"); empty
    // for a value that is not finite.
    static QString decimalText(double value);

    // The problem of the kopecks the register would be given for a sale's amount or total: zero
    // or less, or over limitKop.
    static Problem ofSale(qint64 kopecks, qint64 limitKop);
    // The first of two problems in the order of Problem: the one the cashier is told.
    static Problem worse(Problem a, Problem b);
    // The limit of the settings (roubles) in kopecks; the default for a value that makes none.
    static qint64 limitOf(double roubles);

    // The cashier's words for a problem.
    static QString why(Problem problem, qint64 limitKop);
    // The name a problem is stored under, and back (None for an empty or unknown name).
    static QString codeOf(Problem problem);
    static Problem fromCode(const QString &code);

    // kopecks * rate / 100 (the rate in hundredths), truncated toward zero; none past 64 bits.
    static std::optional<qint64> scaled(qint64 kopecks, qint64 rate);
    // a + b; none past 64 bits.
    static std::optional<qint64> sum(qint64 a, qint64 b);

    // Amount text of an operation ("1500,75") in kopecks.
    static quint64 convStringSummToMDE(QString str);
    // The same without its log lines.
    static qint64 kopecksOf(const QString &text);
    // An amount's text in roubles, by the one reading of read(); 0 when it cannot be read.
    static double amountOf(const QString &text);
    // A percentage of an amount in kopecks, exactly: the rate taken to six decimals (a
    // millionth of a percent), the product truncated toward zero, so no kopeck is lost to the
    // doubles and none is added by rounding the rate.
    static qint64 percentOfKopecks(double ratePercent, qint64 amountKop);
    // Receipt numbers as printf's "%g" prints them in the C locale: six significant digits,
    // trailing zeros dropped, a point, ties to even on the binary value; never the locale's.
    static QString number(double value);
};
