/*
 * Keeps rows in the order they were added, each with the samples added under its key. Each row's
 * median sample is printed in an aligned text table. percentile and median are helpers over plain
 * lists of values.
 */
#include "resulttable.h"

#include <algorithm>
#include <cmath>

void ResultTable::addRow(const QString &key, const QString &figure, const QString &unit,
                         const QString &goal)
{
    m_rows << Row {key, figure, unit, goal, {}};
}

// A sample goes to every row with this key; a key that no row has is dropped without notice.
void ResultTable::addSample(const QString &key, double value, bool atBound)
{
    for (Row &row : m_rows) {
        if (row.key == key)
            row.samples << Sample {value, atBound};
    }
}

// Only the first row with the key is looked at.
bool ResultTable::hasSamples(const QString &key) const
{
    for (const Row &row : m_rows) {
        if (row.key == key)
            return !row.samples.isEmpty();
    }
    return false;
}

double ResultTable::percentile(QList<double> values, double percent)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Nearest rank on a sorted copy. For 10 values, 99 gives rank ceil(9.9) = 10, the largest
    // value, and 50 gives rank 5. Percent 0 gives rank 0, which is clamped to the smallest value.
    const int rank = int(std::ceil(percent / 100.0 * values.size()));
    return values.at(qBound(0, rank - 1, values.size() - 1));
}

double ResultTable::median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    // Odd count: the middle value. Even count: the mean of the two middle values, so 1, 2, 3, 4
    // gives 2.5.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

QString ResultTable::valueText(const Row &row)
{
    if (row.samples.isEmpty())
        return QStringLiteral("n/a");
    QList<Sample> sorted = row.samples;
    std::sort(sorted.begin(), sorted.end(),
              [](const Sample &a, const Sample &b) { return a.value < b.value; });
    const int n = sorted.size();
    // An even count takes the mean of the middle two; either one at its bound marks the figure.
    const double value = n % 2 ? sorted.at(n / 2).value
                               : (sorted.at(n / 2 - 1).value + sorted.at(n / 2).value) / 2.0;
    const bool atBound = n % 2 ? sorted.at(n / 2).atBound
                               : sorted.at(n / 2 - 1).atBound || sorted.at(n / 2).atBound;
    const double magnitude = std::fabs(value);
    // Fewer decimals for larger values: 123.4 shows as 123, 12.34 as 12.3, 1.234 as 1.23 and
    // 0.1234 as 0.123.
    const int decimals = magnitude >= 100.0 ? 0 : magnitude >= 10.0 ? 1 : magnitude >= 1.0 ? 2 : 3;
    return (atBound ? QStringLiteral("≥") : QString()) + QString::number(value, 'f', decimals);
}

void ResultTable::print(QTextStream &out) const
{
    QList<QStringList> lines {{QStringLiteral("figure"), QStringLiteral("value"),
                               QStringLiteral("unit"), QStringLiteral("goal")}};
    for (const Row &row : m_rows)
        lines << QStringList {row.figure, valueText(row), row.unit, row.goal};
    // Only the first three columns are padded; the goal is last and is printed as it is.
    int widths[3] = {0, 0, 0};
    for (const QStringList &line : qAsConst(lines)) {
        for (int c = 0; c < 3; ++c)
            widths[c] = qMax(widths[c], line.at(c).size());
    }
    for (const QStringList &line : qAsConst(lines)) {
        // Values line up on their right edge, texts on their left.
        out << line.at(0).leftJustified(widths[0]) << "  " << line.at(1).rightJustified(widths[1])
            << "  " << line.at(2).leftJustified(widths[2]) << "  " << line.at(3) << '\n';
    }
    out.flush();
}
