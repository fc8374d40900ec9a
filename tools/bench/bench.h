#pragma once

#include "benchoptions.h"

#include <QString>

struct BenchContext;
class JournalPhase;
class ResultTable;

// The whole benchmark: the transfer database, the runs of every chosen measurement, the table.
class Bench
{
public:
    explicit Bench(const BenchOptions &options);

    // Runs everything and prints the table on standard output; 0 when every chosen figure was
    // taken, 1 when one was not (the reasons go to standard error).
    int run();

private:
    void addRows(ResultTable &table) const;
    bool makeTransferDb(BenchContext &context, const QString &path) const;
    void runOnce(BenchContext &context, JournalPhase &journals, int run) const;

    BenchOptions m_options;
};
