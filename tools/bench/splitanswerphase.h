#pragma once

#include "benchcontext.h"

// Tasks split by cashier: the worker prints each new transfer's fiscal receipt into its
// cashier's folder (three cashiers, their folders there from an earlier day, no task waiting in
// them), the register emulator answers it at once, and the figure is the time from the answer
// written to its fiscal mark stored in the journal. One transfer at a time, one every interval.
class SplitAnswerPhase
{
public:
    explicit SplitAnswerPhase(BenchContext &context);

    // False when a figure could not be taken (context.problems says why).
    bool run(int run);

private:
    BenchContext &m_context;
};
