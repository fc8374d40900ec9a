#include "journal/journallock.h"

#include "base/texts.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString lockName(const QString &journalFile)
{
    return journalFile + QStringLiteral(".lock");
}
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
    if (m_lock.isLocked())
        return true;
    // The journal's folder is made here on the first start, before the journal itself is.
    const QString folder = QFileInfo(m_journalFile).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_refusal = Texts::journalLockFailed(lockFile(), Texts::folderNotCreated(folder));
        return false;
    }
    const std::optional<Holder> before = holder();
    if (m_lock.tryLock(0)) {
        m_takenOver = before;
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
