#pragma once

#include <QIODevice>
#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

class QFile;
class QObject;

// The operating-system specific parts of the program live here and only here.
namespace Platform {
// Starts a downloaded update: on Windows elevated through the shell (verb "runas"), elsewhere
// made executable and started detached. True when the system accepted the start.
bool startUpdate(const QString &filePath);
// The codec of the console that standard output goes to.
const char *consoleCodec();
// Writes text to stream (stdout or stderr) in the console's codec and flushes it.
void writeConsole(FILE *stream, const QString &text);
// Sends standard output to the console the program was started from, if any: a Windows program
// with a window has none of its own. Nothing to do elsewhere.
void useParentConsole();
// Calls onRequest in the event loop of context's thread when the system asks the process to
// end (SIGTERM, SIGINT or SIGHUP on Unix; nothing to do on Windows, where the window gets a
// close event). Call once, before anything else installs handlers for those signals.
void watchTerminationRequests(QObject *context, std::function<void()> onRequest);
// Renames from to to only when no file is named to: a file already there (another desk's task,
// an answer) is never replaced. False, with the reason in error when given, otherwise; exists
// tells whether the refusal was for a file already there.
bool renameWithoutReplace(const QString &from, const QString &to, QString *error = nullptr,
                          bool *exists = nullptr);
// What tells one folder from another at the same path: the device (volume) and the file's number
// on it. A share mounted at a path and the empty folder under it when the share is gone differ.
struct FileId
{
    quint64 device = 0;
    quint64 file = 0;
    bool operator==(const FileId &o) const { return device == o.device && file == o.file; }
    bool operator!=(const FileId &o) const { return !(*this == o); }
};
// None when the path cannot be looked at (missing, no access).
std::optional<FileId> fileId(const QString &path);
// Whether a folder is where a file system is mounted: its device is not its parent's.
bool isMountRoot(const QString &path);

// What a name in a folder is itself, its link never followed.
enum class EntryKind { Missing, Regular, Link, Folder, Other };
EntryKind entryKind(const QString &path);
// Opens path only when it is a regular file itself: a link (even to a regular file), a folder, a
// pipe or a device is refused, and a pipe never blocks the open. Files opened for writing are
// made for the owner alone when created (Unix). False, with the reason in error, otherwise.
bool openRegular(QFile &file, const QString &path, QIODevice::OpenMode mode,
                 QString *error = nullptr);
// Makes an empty file readable and writable by its owner alone (Unix) from the moment it exists;
// false when the name is taken or the file cannot be made.
bool createPrivateFile(const QString &path);
// Takes the access of the group and of others away from a file or folder of this user (Unix);
// nothing for a missing one, a link, or one of another user. False when it could not be done.
bool restrictToOwner(const QString &path);
// Puts from in the place of to, replacing it in one step; false, with the reason, otherwise.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);
// A folder for this user alone: made with its missing parents, the folder itself 0700 (Unix);
// one already there is made 0700 when it is this user's (a link to a folder is followed: a
// journal moved to another disk). False, with the reason, when it cannot be made.
bool makePrivateFolder(const QString &path, QString *error = nullptr);
// A folder of this user's own: every part from below the base folder down to path made 0700 when
// missing, and refused when it is a link, not a folder, or another user's (Unix). For folders in
// a place every user writes to, such as the temporary folder.
bool makeOwnFolders(const QString &base, const QString &relative, QString *error = nullptr);
} // namespace Platform
