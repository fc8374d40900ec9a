#pragma once

#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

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
} // namespace Platform
