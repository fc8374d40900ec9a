#pragma once

#include "base/platform.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Looks, once a pass of the worker, at the shared folder the settings name, and stops the desk's
// writing and reading there while it is missing or is not the folder this run took into use
// (another device or another folder at the path: a share that dropped, a folder made again). A
// folder that was a mounted share in an earlier run and is now a plain folder on its parent's
// disk is the empty mount point of a share that did not come back: it is not taken into use.
class SharedFolderWatch : public QObject
{
    Q_OBJECT
public:
    explicit SharedFolderWatch(QObject *parent = nullptr);

    // Why the desk must not write into or read from path now; empty when it may. journal keeps
    // what is known between runs; it may be closed (nothing is then remembered).
    QString check(const QSqlDatabase &journal, const QString &path);

signals:
    // Once each time the folder stops being usable.
    void alert(const QString &text);

private:
    std::optional<bool> wasMountRoot(const QSqlDatabase &journal, const QString &path) const;
    void rememberMountRoot(const QSqlDatabase &journal, const QString &path, bool mountRoot);

    QString m_path;
    std::optional<Platform::FileId> m_inUse;
    QString m_problem;
};
