#pragma once

#include "benchcontext.h"

// The window prints a receipt of a Unistream row while the transfer database's server accepts
// connections and never answers: the longest gap between the ticks of a 10 ms timer on the GUI
// thread. A stall longer than the options' limit is ended by letting the connections go, and the
// figure is marked as reaching that bound.
class StallPhase
{
public:
    explicit StallPhase(BenchContext &context);

    // One run; false when the figure could not be taken (context.problems says why).
    bool run(int run);

private:
    BenchContext &m_context;
};
