#pragma once

// The points between two steps where a crash must lose nothing and double nothing: a row
// committed and not yet printed, a fiscal task recorded and its file not yet written, and so on.
// A build for the fault tests (OSTREL_FAULT_POINTS) kills its own process with SIGKILL at the
// point named by the environment variable OSTREL_KILL_AT: "name" at its first passage,
// "name:N" at its N-th. In every other build reach() does nothing and costs nothing.
class FaultPoint
{
public:
    // The names the program passes.
    static constexpr const char *rowStored = "row-stored"; // an operation committed
    static constexpr const char *taskRecorded = "task-recorded"; // a fiscal task, no file yet
    static constexpr const char *taskStaged = "task-staged"; // its file whole under the part name
    static constexpr const char *taskWritten = "task-written"; // its file, row not yet marked
    static constexpr const char *answerStored = "answer-stored"; // fiscal data in, file still there
    static constexpr const char *slipClaimed = "slip-claimed"; // a slip's file named, not written
    // The settings' new text whole beside the file, the file itself not yet replaced.
    static constexpr const char *settingsStaged = "settings-staged";

#ifdef OSTREL_FAULT_POINTS
    static void reach(const char *name);
#else
    static void reach(const char *) { }
#endif
};
