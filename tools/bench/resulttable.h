#pragma once

#include <QList>
#include <QString>
#include <QTextStream>

// The figures of a benchmark, one row each: the samples of every run, shown as their median
// beside the unit and the goal. A figure without samples shows "n/a"; one whose median sample
// was cut short by a bound shows "≥".
class ResultTable
{
public:
    // Adds a row; its key is how samples find it.
    void addRow(const QString &key, const QString &figure, const QString &unit,
                const QString &goal);
    void addSample(const QString &key, double value, bool atBound = false);
    bool hasSamples(const QString &key) const;
    // The table, one aligned line per row under a header line.
    void print(QTextStream &out) const;

    // Nearest-rank percentile of values; 0 for none.
    static double percentile(QList<double> values, double percent);
    static double median(QList<double> values);

private:
    struct Sample
    {
        double value = 0.0;
        bool atBound = false;
    };
    struct Row
    {
        QString key;
        QString figure;
        QString unit;
        QString goal;
        QList<Sample> samples;
    };
    static QString valueText(const Row &row);

    QList<Row> m_rows;
};
