#pragma once

#include "benchcontext.h"

// The worker with automatic printing of receipts and slips on, fed one Contact file every
// interval: the time from a file renamed into place to its fiscal task in the shared folder.
// Then the register emulator answers the waiting receipts one every interval: the time from an
// answer written to the slip's task in the shared folder.
//
// With the transfer database hanging, its server takes every connection and answers none,
// letting each go only after the options' hang time, as the FireBird client gives up an attach
// at last. The drops start once the worker's attach is held, and the figures are kept apart.
class LatencyPhase
{
public:
    explicit LatencyPhase(BenchContext &context, bool hangingDatabase = false);

    // One run; the drops are made either way (the answers need their receipts), their figures
    // kept when dropFigures. False when a figure could not be taken (context.problems says why).
    bool run(int run, bool dropFigures, bool answerFigures);

private:
    BenchContext &m_context;
    bool m_hanging;
};
