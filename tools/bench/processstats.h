#pragma once

#include <QtGlobal>

// What the kernel counts for this process.
namespace ProcessStats {
// User and system CPU time of every thread, in seconds; negative when it cannot be read.
double cpuSeconds();
// The peak resident set size (VmHWM) in KiB; -1 when it cannot be read.
qint64 peakRssKiB();
// Starts the peak over from the current size; false when the kernel refuses.
bool resetPeakRss();
} // namespace ProcessStats
