#pragma once

#include <functional>

// One monotonic clock for every thread of the run, and waits that keep the calling thread's
// event loop running (watchers, timers and queued signals are served while waiting).
namespace BenchClock {
// Starts the clock; called once, before any thread reads it.
void start();
// Milliseconds since start(), with a fraction; safe from every thread.
double nowMs();
// Runs the event loop until done() holds or timeoutMs pass; whether done() held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the event loop for ms milliseconds with no other timer of its own.
void pause(int ms);
} // namespace BenchClock
