#pragma once

#include "benchcontext.h"

// The worker taking a transfer database of N transfers from resume point 0 into an empty
// journal: transfers stored per second from the worker's start until the journal holds all of
// them, and the process's peak resident set size meanwhile. Beside it, the rate of single-row
// commits of the same disk.
class CatchUpPhase
{
public:
    explicit CatchUpPhase(BenchContext &context);

    // One run of each; false when a figure could not be taken (context.problems says why).
    bool runCatchUp(int run);
    bool runCommits(int run);

private:
    BenchContext &m_context;
};
