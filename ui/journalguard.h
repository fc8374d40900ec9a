#pragma once

#include "journal/journallock.h"

#include <QString>
#include <QStringList>

#include <functional>

// The program's hold on its journal, taken in main before the window starts the worker. A copy
// that cannot take it says so in the log and to the cashier, and does not start.
class JournalGuard
{
public:
    // Tells the cashier; tests answer through their own function.
    using NotifyFunction = std::function<void(const QString &title, const QString &text)>;

    // The exit code of a copy that did not start.
    static constexpr int refusedExitCode = 2;

    explicit JournalGuard(const QString &journalFile);

    void setNotifyFunction(NotifyFunction notify) { m_notify = std::move(notify); }
    // Takes the journal's lock; false, after the log line and the message, when it is not taken.
    bool take();
    // Checks the journal (after take(), before anything opens it) on a thread of its own while
    // this one keeps the screen alive. A journal found damaged is refused to the whole process.
    // Returns what the cashier must read: empty when all is well.
    QStringList check();
    const JournalLock &lock() const { return m_lock; }

private:
    JournalLock m_lock;
    NotifyFunction m_notify;
};
