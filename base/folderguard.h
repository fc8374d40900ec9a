#pragma once

#include "base/platform.h"

#include <QString>

#include <optional>

// The shared folder this run writes into, as the worker found it, for every writer of the
// process. A share that drops leaves an empty folder at its path, and one renamed away may be
// made again by someone: tasks written there would never be read. Once the folder in use is
// known, a write goes only into that very folder (or a folder inside it), and never while the
// worker has found it missing or replaced.
class FolderGuard
{
public:
    // The shared folder and the identity it had when this run took it into use; none forgets it.
    static void setInUse(const QString &shared, const std::optional<Platform::FileId> &id);
    // Why nothing may go into the shared folder now; empty when it may.
    static void setBlocked(const QString &shared, const QString &reason);
    // Why nothing may be written into folder (the shared folder or one inside it); empty when it
    // may, or when folder is none of the shared folder's.
    static QString problem(const QString &folder);
};
