/*
 * Checks the shared folder by its file identity rather than its path. The first usable check of a
 * path stores that identity in m_inUse, and later checks compare against it. Each result is passed
 * to FolderGuard, and a changed result is logged and signalled. Whether the path was a mount root
 * is kept in the journal's desk_state table between runs.
 */
#include "journal/sharedfolderwatch.h"

#include "base/folderguard.h"
#include "base/texts.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {
const QString mountKey = QStringLiteral("shared_folder_mounted");
} // namespace

SharedFolderWatch::SharedFolderWatch(QObject *parent)
    : QObject(parent)
{ }

QString SharedFolderWatch::check(const QSqlDatabase &journal, const QString &path)
{
    // A different path drops the stored identity, so the next usable check takes the new folder
    // into use.
    if (path != m_path) {
        m_path = path;
        m_inUse.reset();
    }
    QString problem;
    const std::optional<Platform::FileId> id = Platform::fileId(path);
    if (path.isEmpty() || !id || !QFileInfo(path).isDir()) {
        problem = Texts::folderMissing(path);
    } else if (m_inUse) {
        if (*id != *m_inUse)
            problem = Texts::sharedFolderReplaced();
    } else {
        const bool mountRoot = Platform::isMountRoot(path);
        const std::optional<bool> mounted = wasMountRoot(journal, path);
        // Example: stored "1 /mnt/share" while that path now lies on its parent's disk gives
        // mounted true and mountRoot false, so it is refused. An unknown record counts as not
        // mounted.
        if (mounted.value_or(false) && !mountRoot) {
            problem = Texts::sharedFolderNotMounted();
        } else {
            m_inUse = id;
            // A nullopt compares unequal to both bools, so an unknown record is always written
            // here; a known, unchanged one is not rewritten.
            if (mounted != mountRoot)
                rememberMountRoot(journal, path, mountRoot);
        }
    }
    FolderGuard::setInUse(path, m_inUse);
    FolderGuard::setBlocked(path, problem);
    // Acts only when the problem text changes: a lasting failure alerts once, while a switch from
    // one problem to another alerts again.
    if (problem != m_problem) {
        if (!problem.isEmpty()) {
            qCritical().noquote() << "Общая папка недоступна, задания и ответы остановлены:" << path
                                  << problem;
            emit alert(Texts::sharedFolderStopped(path, problem));
        } else if (!m_problem.isEmpty()) {
            qInfo().noquote() << "Общая папка снова доступна:" << path;
        }
        m_problem = problem;
    }
    return problem;
}

std::optional<bool> SharedFolderWatch::wasMountRoot(const QSqlDatabase &journal,
                                                    const QString &path) const
{
    if (!journal.isOpen())
        return std::nullopt;
    QSqlQuery q(journal);
    q.prepare(QStringLiteral("SELECT value FROM desk_state WHERE key = :key"));
    q.bindValue(QStringLiteral(":key"), mountKey);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // "<0|1> <path>": what is known holds for that path only.
    const QString value = q.value(0).toString();
    // mid(2) skips the digit and its space; a record kept for another path counts as unknown.
    if (value.mid(2) != path)
        return std::nullopt;
    return value.startsWith(QLatin1Char('1'));
}

void SharedFolderWatch::rememberMountRoot(const QSqlDatabase &journal, const QString &path,
                                          bool mountRoot)
{
    if (!journal.isOpen())
        return;
    QSqlQuery q(journal);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO desk_state (key, value) VALUES (:key, :v)"));
    q.bindValue(QStringLiteral(":key"), mountKey);
    q.bindValue(QStringLiteral(":v"),
                QString((mountRoot ? QStringLiteral("1 ") : QStringLiteral("0 ")) + path));
    if (!q.exec())
        qWarning() << "void SharedFolderWatch::check" << q.lastQuery() << "failed";
}
