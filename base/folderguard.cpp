/*
 * The shared folder's path, its identity when taken into use and a block reason are process-wide
 * state under one mutex. The setters record what the worker found, and problem answers writers
 * from that state.
 */
#include "base/folderguard.h"

#include "base/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex g_lock;
QString g_shared;
std::optional<Platform::FileId> g_inUse;
QString g_blocked;

QString normalised(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}
} // namespace

void FolderGuard::setInUse(const QString &shared, const std::optional<Platform::FileId> &id)
{
    QMutexLocker locker(&g_lock);
    // Another shared folder drops the old block reason; setBlocked likewise forgets the old
    // identity.
    if (normalised(shared) != g_shared)
        g_blocked.clear();
    g_shared = normalised(shared);
    g_inUse = id;
}

void FolderGuard::setBlocked(const QString &shared, const QString &reason)
{
    QMutexLocker locker(&g_lock);
    if (normalised(shared) != g_shared) {
        g_shared = normalised(shared);
        g_inUse.reset();
    }
    g_blocked = reason;
}

QString FolderGuard::problem(const QString &folder)
{
    const QString path = normalised(folder);
    QString shared;
    std::optional<Platform::FileId> inUse;
    {
        QMutexLocker locker(&g_lock);
        // Only the shared folder and entries directly in it are checked; shared/a/b has parent
        // shared/a and gets an empty answer.
        if (g_shared.isEmpty() || (path != g_shared && QFileInfo(path).absolutePath() != g_shared))
            return QString();
        if (!g_blocked.isEmpty())
            return g_blocked;
        // Copied out so that the file system is asked without holding the lock.
        shared = g_shared;
        inUse = g_inUse;
    }
    // The worker looks once a pass; a share may drop in between.
    if (!inUse)
        return QString();
    const std::optional<Platform::FileId> now = Platform::fileId(shared);
    if (!now)
        return Texts::folderMissing(shared);
    return *now == *inUse ? QString() : Texts::sharedFolderReplaced();
}
