#pragma once

#include <QString>

#include <optional>

// A file of another program that Ostrel will not read is renamed "<name>.rejected" beside itself:
// no later pass takes it again, and it stays for support to look at. When that name is taken, the
// next free "<name>.<n>.rejected" is used.
class RejectedFile
{
public:
    // The file's new path; nothing when it could not be renamed. name is the file's name for
    // people, when the file stands under another for a while (a claimed file).
    static std::optional<QString> setAside(const QString &path, const QString &name = QString());
};
