/*
 * Gives the rest of the program one interface over the operating system: Unix code uses POSIX
 * calls directly, Windows code the Win32 API or Qt. A termination signal travels through a socket
 * pair: the handler only writes one byte, and a QSocketNotifier turns it into a call in the event
 * loop. The file helpers never follow a link where a file is opened or a folder checked, accept
 * only regular files for reading and writing, and give what they create to the owner alone.
 * Renames come in a non-replacing and a replacing form.
 */
#include "base/platform.h"

#include "base/texts.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <QOperatingSystemVersion>
#else
#include <QSocketNotifier>
#include <QTextCodec>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>

#include <cstdio>
#endif

#ifndef Q_OS_WIN
namespace {
// Index 0 is written by the signal handler and index 1 is read by the notifier; both stay -1 until
// watchTerminationRequests makes the pair.
int g_terminationPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop does the rest.
void onTerminationSignal(int)
{
    // The byte's value is never looked at; only its arrival wakes the notifier. The result is
    // dropped because a handler has nowhere to report a failure.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_terminationPipe[0], &byte, 1);
}
} // namespace
#endif

namespace Platform {

// The pair and the notifier are set up before the handler is installed, so a signal never writes
// into an unset pair.
void watchTerminationRequests(QObject *context, std::function<void()> onRequest)
{
#ifdef Q_OS_WIN
    // Nothing is installed on Windows, and both parameters go unused.
    Q_UNUSED(context)
    Q_UNUSED(onRequest)
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_terminationPipe) != 0) {
        // When the pair cannot be made, no handler is installed, and these signals keep their
        // previous action.
        qCritical() << "void Platform::watchTerminationRequests(QObject*, std::function<void()>)"
                    << "socketpair failed";
        return;
    }
    // The notifier is a child of context and goes away with it.
    auto *notifier = new QSocketNotifier(g_terminationPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, onRequest = std::move(onRequest)] {
                         // Each activation takes one byte, so N signals in quick succession call
                         // onRequest up to N times.
                         char byte = 0;
                         [[maybe_unused]] const ssize_t got
                                 = ::read(g_terminationPipe[1], &byte, 1);
                         notifier->setEnabled(true);
                         // The connection's receiver is context, so this runs in context's thread.
                         onRequest();
                     });
    // SA_RESTART resumes system calls that the signal interrupted instead of making them fail with
    // EINTR; the empty mask blocks no further signals while the handler runs.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // One handler serves all three signals, and the previous handlers are not kept.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
#endif
}

const char *consoleCodec()
{
#ifdef Q_OS_WIN
    // The console of the old Windows versions (up to XP) speaks the DOS code page.
    if (QOperatingSystemVersion::current() < QOperatingSystemVersion::WindowsVista)
        return "CP866";
    // Vista and later consoles use the Windows Cyrillic code page.
    return "Windows-1251";
#else
    return "UTF-8";
#endif
}

void writeConsole(FILE *stream, const QString &text)
{
    // Looked up once, on the first call; a codec name this Qt build does not know leaves it null.
    static QTextCodec *const codec = QTextCodec::codecForName(consoleCodec());
    // With no codec, the text is written as UTF-8.
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed at once, so the text appears even when the stream is buffered.
    std::fflush(stream);
}

void useParentConsole()
{
#ifdef Q_OS_WIN
    // Fails when the parent has no console (started from a window shell), and then stdout is left
    // as it was.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE *stream = nullptr;
        // Reopens stdout on the console's output device so that writes to it reach the parent's
        // console.
        freopen_s(&stream, "CONOUT$", "w", stdout);
    }
#endif
}

bool startUpdate(const QString &filePath)
{
    qDebug() << "bool Platform::startUpdate(QString)" << filePath;
#ifdef Q_OS_WIN
    const QString nativePath = QDir::toNativeSeparators(filePath);
    // The "runas" verb asks the system to start the file elevated.
    const HINSTANCE result
            = ShellExecuteW(nullptr, L"runas", reinterpret_cast<LPCWSTR>(nativePath.utf16()), L"",
                            nullptr, SW_SHOWNORMAL);
    // The shell answers with a value above 32 when it started the file.
    const auto code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "ShellExecuteW" << qint64(code);
        return false;
    }
    return true;
#else
    // A missing path or a folder fails here, before any permission is changed.
    if (!QFileInfo(filePath).isFile()) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "no such file" << filePath;
        return false;
    }
    // The owner's execute bits are added to the permissions already there; nothing is taken away.
    const QFile::Permissions permissions
            = QFile::permissions(filePath) | QFile::ExeOwner | QFile::ExeUser;
    if (!QFile::setPermissions(filePath, permissions)) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "cannot make executable" << filePath;
        return false;
    }
    // True only means the process started; its outcome is never waited for.
    if (!QProcess::startDetached(filePath, QStringList())) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "cannot start" << filePath;
        return false;
    }
    return true;
#endif
}

} // namespace Platform

// Tries in turn a rename that refuses to replace, then a hard link followed by an unlink, then a
// look followed by a plain rename, and finally accepts a target that is already the same file.
bool Platform::renameWithoutReplace(const QString &from, const QString &to, QString *error,
                                    bool *exists)
{
    // Reset first, so every false return reports it afresh.
    if (exists)
        *exists = false;
#ifdef Q_OS_WIN
    // MoveFileEx without MOVEFILE_REPLACE_EXISTING fails when the target exists.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), 0))
        return true;
    // Read right after the failed call, before anything else can change the thread's last error.
    const DWORD code = GetLastError();
    if (exists)
        *exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    if (error)
        *error = QStringLiteral("MoveFileEx: %1").arg(code);
    return false;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int code = 0;
    // Without RENAME_NOREPLACE at build time, this stays true, and the hard link is the first
    // attempt.
    bool byLink = true;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return true;
    code = errno;
    // File systems without it (some network shares) say so; a hard link is just as exclusive.
    byLink = code == EINVAL || code == ENOSYS || code == ENOTSUP;
#endif
    if (byLink) {
        // link fails with EEXIST when the target exists, so no file already there is ever
        // replaced.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        code = errno;
        // Shares without hard links either: a look first, then a plain rename. The window
        // between the two is left to the desk's own mark in every name.
        if (code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS) {
            // Only a target that surely does not exist (ENOENT) goes on to the rename; any other
            // result of the look counts as a taken name.
            if (::access(target.constData(), F_OK) != 0 && errno == ENOENT) {
                if (::rename(source.constData(), target.constData()) == 0)
                    return true;
                code = errno;
            } else {
                code = EEXIST;
            }
        }
    }
    // Linked and not yet unlinked when the program stopped: the target is this very file.
    if (code == EEXIST) {
        struct stat a = {};
        struct stat b = {};
        // The same device and inode mean both names point to one file, so dropping the source name
        // completes the move.
        if (::stat(source.constData(), &a) == 0 && ::stat(target.constData(), &b) == 0
            && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            ::unlink(source.constData());
            return true;
        }
    }
    if (exists)
        *exists = code == EEXIST;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
#endif
}

std::optional<Platform::FileId> Platform::fileId(const QString &path)
{
#ifdef Q_OS_WIN
    // Folders open only with backup semantics; reading their attributes needs no access right.
    const HANDLE handle
            = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                          0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool read = GetFileInformationByHandle(handle, &info);
    // Closed before the result is checked, so no failure path leaks the handle.
    CloseHandle(handle);
    if (!read)
        return std::nullopt;
    // The two 32-bit halves form one number: high 1 and low 5 give 4294967301.
    return FileId {info.dwVolumeSerialNumber,
                   (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    // stat follows links, so a link yields the identity of its target.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId {quint64(info.st_dev), quint64(info.st_ino)};
#endif
}

bool Platform::isMountRoot(const QString &path)
{
    const std::optional<FileId> self = fileId(path);
    // The parent is reached through the path itself, so ".." is resolved on the file system rather
    // than in the string.
    const std::optional<FileId> parent = fileId(path + QStringLiteral("/.."));
    if (!self || !parent)
        return false;
    // A different device means a mount. An identity equal to the parent's means the file-system
    // root, where ".." is the folder itself.
    if (self->device != parent->device || *self == *parent)
        return true;
    // A folder mounted from the same file system (a bind mount) keeps its parent's device.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that no longer resolves gives an empty canonical path and counts as no mount root.
    return !canonical.isEmpty() && QStorageInfo(path).rootPath() == canonical;
}

Platform::EntryKind Platform::entryKind(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    // Checked before exists(), so a link to nothing counts as a link, not as missing.
    if (info.isSymLink())
        return EntryKind::Link;
    if (!info.exists())
        return EntryKind::Missing;
    if (info.isDir())
        return EntryKind::Folder;
    return info.isFile() ? EntryKind::Regular : EntryKind::Other;
#else
    struct stat info = {};
    // Every lstat failure, not only ENOENT (a denied access, for one), is reported as Missing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISREG(info.st_mode) ? EntryKind::Regular : EntryKind::Other;
#endif
}

bool Platform::openRegular(QFile &file, const QString &path, QIODevice::OpenMode mode,
                           QString *error)
{
    // Stores the reason when error is given and yields false, so each refusal is one return.
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
#ifdef Q_OS_WIN
    // Reparse points (links, junctions) and anything but a file are refused before the open.
    const EntryKind kind = entryKind(path);
    const bool writes = mode & (QIODevice::WriteOnly | QIODevice::Append);
    // A missing name is allowed only when writing, so the open can create it.
    if (kind != EntryKind::Regular && !(kind == EntryKind::Missing && writes))
        return refuse(Texts::notRegularFile());
    file.setFileName(path);
    if (!file.open(mode))
        return refuse(file.errorString());
    return true;
#else
    // O_NOFOLLOW makes the open fail when the name itself is a link. O_NONBLOCK lets a pipe with
    // no writer open at once instead of waiting. O_CLOEXEC keeps the descriptor out of started
    // child processes.
    int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const bool writes = mode & (QIODevice::WriteOnly | QIODevice::Append);
    // For example, Append with Text, as the log uses, gives O_WRONLY, O_CREAT and O_APPEND;
    // ReadOnly alone gives O_RDONLY.
    if ((mode & QIODevice::ReadOnly) && writes)
        flags |= O_RDWR | O_CREAT;
    else if (writes)
        flags |= O_WRONLY | O_CREAT;
    else
        flags |= O_RDONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    // 0600 applies only when the file is created, and the umask can only narrow it.
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info = {};
    // fstat looks at the very file that was opened, so a name swapped after the open cannot pass
    // as regular.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(Texts::notRegularFile());
    }
    // Reads and writes of a regular file wait as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    // With AutoCloseHandle, QFile closes the descriptor on close; when the open fails, it is
    // closed here instead.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file.errorString());
    }
    return true;
#endif
}

bool Platform::createPrivateFile(const QString &path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    // O_EXCL fails when the name exists, a link included, since O_NOFOLLOW and O_EXCL never follow
    // one.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode asked for is cut by the umask, never widened: 0600 or less.
    ::close(fd);
    return true;
#endif
}

bool Platform::restrictToOwner(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return true;
#else
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    // Links and other users' entries are left unchanged and still count as success.
    if (S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
        return true;
    if ((info.st_mode & 077) == 0)
        return true;
    // Keeps the owner's bits and drops the rest: 0755 becomes 0700, 0644 becomes 0600.
    return ::chmod(name.constData(), info.st_mode & 0700) == 0;
#endif
}

bool Platform::makePrivateFolder(const QString &path, QString *error)
{
    // isDir follows links, so a link to a folder counts as an existing folder.
    const bool existed = QFileInfo(path).isDir();
    // mkpath makes the missing parents with the default mode, which the umask sets.
    if (!existed && !QDir().mkpath(path)) {
        if (error)
            *error = Texts::folderNotCreated(path);
        return false;
    }
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error)
            *error = Texts::notAFolder(path);
        return false;
    }
    // Only a folder of this user is changed, to exactly 0700; another user's folder passes
    // unchanged.
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0
        && ::chmod(name.constData(), 0700) != 0) {
        if (error)
            *error = Texts::folderRightsKept(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
#endif
    return true;
}

bool Platform::makeOwnFolders(const QString &base, const QString &relative, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The base folder is made when missing but is not checked for its owner: it is the shared
    // temporary folder.
    QString path = QDir::cleanPath(base);
    if (!QDir().mkpath(path))
        return refuse(Texts::folderNotCreated(path));
    // The relative part is cleaned and split, dropping empty parts: "/Tarnavo/Ostrel/logs/" gives
    // three parts, each checked in turn below.
    const QStringList parts = QDir::cleanPath(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
#ifdef Q_OS_WIN
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
            return refuse(Texts::folderNotCreated(path));
#else
        // Each part is looked at itself: another user's folder or a link in a place every user
        // writes to could send the files elsewhere.
        const QByteArray name = QFile::encodeName(path);
        // EEXIST passes on to the checks below, so a folder already there is checked like a new
        // one.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(
                    Texts::folderNotCreated(path, QString::fromLocal8Bit(std::strerror(errno))));
        struct stat info = {};
        // lstat sees a link as a link, which then fails as not a folder.
        if (::lstat(name.constData(), &info) != 0)
            return refuse(
                    Texts::folderNotCreated(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (!S_ISDIR(info.st_mode))
            return refuse(Texts::notAFolder(path));
        if (info.st_uid != ::geteuid())
            return refuse(Texts::folderOfAnotherUser(path, info.st_uid));
        // Only group or other bits trigger the change, which sets exactly 0700.
        if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
            return refuse(
                    Texts::folderRightsKept(path, QString::fromLocal8Bit(std::strerror(errno))));
#endif
    }
    return true;
}

bool Platform::replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    // MOVEFILE_WRITE_THROUGH returns only after the move has reached the disk.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = QStringLiteral("MoveFileEx: %1").arg(GetLastError());
    return false;
#else
    // rename replaces the target in one step within one file system and fails across file systems.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}
