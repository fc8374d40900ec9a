#include "base/platform.h"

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
int g_terminationPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop does the rest.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_terminationPipe[0], &byte, 1);
}
} // namespace
#endif

namespace Platform {

void watchTerminationRequests(QObject *context, std::function<void()> onRequest)
{
#ifdef Q_OS_WIN
    Q_UNUSED(context)
    Q_UNUSED(onRequest)
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_terminationPipe) != 0) {
        qCritical() << "void Platform::watchTerminationRequests(QObject*, std::function<void()>)"
                    << "socketpair failed";
        return;
    }
    auto *notifier = new QSocketNotifier(g_terminationPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, onRequest = std::move(onRequest)] {
                         char byte = 0;
                         [[maybe_unused]] const ssize_t got
                                 = ::read(g_terminationPipe[1], &byte, 1);
                         notifier->setEnabled(true);
                         onRequest();
                     });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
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
    return "Windows-1251";
#else
    return "UTF-8";
#endif
}

void writeConsole(FILE *stream, const QString &text)
{
    static QTextCodec *const codec = QTextCodec::codecForName(consoleCodec());
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void useParentConsole()
{
#ifdef Q_OS_WIN
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE *stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
    }
#endif
}

bool startUpdate(const QString &filePath)
{
    qDebug() << "bool Platform::startUpdate(QString)" << filePath;
#ifdef Q_OS_WIN
    const QString nativePath = QDir::toNativeSeparators(filePath);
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
    if (!QFileInfo(filePath).isFile()) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "no such file" << filePath;
        return false;
    }
    const QFile::Permissions permissions
            = QFile::permissions(filePath) | QFile::ExeOwner | QFile::ExeUser;
    if (!QFile::setPermissions(filePath, permissions)) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "cannot make executable" << filePath;
        return false;
    }
    if (!QProcess::startDetached(filePath, QStringList())) {
        qCritical() << "bool Platform::startUpdate(QString)"
                    << "cannot start" << filePath;
        return false;
    }
    return true;
#endif
}

} // namespace Platform

bool Platform::renameWithoutReplace(const QString &from, const QString &to, QString *error,
                                    bool *exists)
{
    if (exists)
        *exists = false;
#ifdef Q_OS_WIN
    // MoveFileEx without MOVEFILE_REPLACE_EXISTING fails when the target exists.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), 0))
        return true;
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
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        code = errno;
        // Shares without hard links either: a look first, then a plain rename. The window
        // between the two is left to the desk's own mark in every name.
        if (code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS) {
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
    CloseHandle(handle);
    if (!read)
        return std::nullopt;
    return FileId {info.dwVolumeSerialNumber,
                   (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId {quint64(info.st_dev), quint64(info.st_ino)};
#endif
}

bool Platform::isMountRoot(const QString &path)
{
    const std::optional<FileId> self = fileId(path);
    const std::optional<FileId> parent = fileId(path + QStringLiteral("/.."));
    if (!self || !parent)
        return false;
    if (self->device != parent->device || *self == *parent)
        return true;
    // A folder mounted from the same file system (a bind mount) keeps its parent's device.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && QStorageInfo(path).rootPath() == canonical;
}
