#pragma once

#include "benchcontext.h"

// The worker with automatic printing of receipts and slips on, fed one Contact file every
// interval: the time from a file renamed into place to its fiscal task in the shared folder.
// Then the register emulator answers the waiting receipts one every interval: the time from an
// answer written to the slip's task in the shared folder.
class LatencyPhase
{
public:
    explicit LatencyPhase(BenchContext &context);

    // One run; the drops are made either way (the answers need their receipts), their figures
    // kept when dropFigures. False when a figure could not be taken (context.problems says why).
    bool run(int run, bool dropFigures, bool answerFigures);

private:
    BenchContext &m_context;
};
