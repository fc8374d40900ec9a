#include "journal/journallock.h"

#include "base/platform.h"
#include "base/texts.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString lockName(const QString &journalFile)
{
    return journalFile + QStringLiteral(".lock");
}

// A copy writes its name into the lock file right after creating it: a file that still names
// nobody after this long was cut off in between.
constexpr int unnamedStaleMs = 2000;
} // namespace

JournalLock::JournalLock(const QString &journalFile)
    : m_journalFile(journalFile)
    , m_lock(lockName(journalFile))
{
    // A copy that runs for days is not stale by age; only a lock whose process is gone is.
    m_lock.setStaleLockTime(0);
}

QString JournalLock::lockFile() const
{
    return lockName(m_journalFile);
}

std::optional<JournalLock::Holder> JournalLock::holder() const
{
    Holder h;
    if (!m_lock.getLockInfo(&h.pid, &h.hostName, &h.appName))
        return std::nullopt;
    h.since = QFileInfo(lockFile()).lastModified();
    return h;
}

bool JournalLock::take()
{
    m_refusal.clear();
    m_takenOver.reset();
    m_takenOverUnnamed = false;
    if (m_lock.isLocked())
        return true;
    // The journal's folder is made here on the first start, before the journal itself is.
    const QString folder = QFileInfo(m_journalFile).absolutePath();
    if (!Platform::makePrivateFolder(folder)) {
        m_refusal = Texts::journalLockFailed(lockFile(), Texts::folderNotCreated(folder));
        return false;
    }
    const std::optional<Holder> before = holder();
    const bool unnamed = !before && QFileInfo::exists(lockFile());
    // QLockFile removes a stale file only after taking its native lock, which a running holder
    // keeps: a garbled file of a live copy still refuses us.
    m_lock.setStaleLockTime(unnamed ? unnamedStaleMs : 0);
    if (m_lock.tryLock(0)) {
        m_takenOver = before;
        m_takenOverUnnamed = unnamed;
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_refusal = Texts::journalLockFailed(lockFile(),
                                             m_lock.error() == QLockFile::PermissionError
                                                     ? Texts::noPermission()
                                                     : Texts::fileSystemError());
        return false;
    }
    const std::optional<Holder> running = holder();
    m_refusal = Texts::secondCopy(
            m_journalFile,
            running ? Texts::secondCopyHolder(running->pid, running->hostName, running->since)
                    : Texts::secondCopyHolderUnknown(lockFile()));
    return false;
}
