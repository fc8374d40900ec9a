/*
 * Starts a downloaded update and names the console's encoding for each platform. On Windows the
 * file is opened through the shell, which asks for elevation. Elsewhere the file must exist, gets
 * execute permission and is started on its own. Each failure is logged with qCritical and returns
 * false, so the caller only learns whether the start was accepted.
 */
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <QOperatingSystemVersion>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace Platform {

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

bool startUpdate(const QString &filePath)
{
    qDebug() << "bool Platform::startUpdate(QString)" << filePath;
#ifdef Q_OS_WIN
    const QString nativePath = QDir::toNativeSeparators(filePath);
    // The "runas" verb asks the shell to start the file with raised rights; no arguments and no
    // working folder are passed.
    const HINSTANCE result = ShellExecuteW(nullptr, L"runas",
                                           reinterpret_cast<LPCWSTR>(nativePath.utf16()), L"",
                                           nullptr, SW_SHOWNORMAL);
    // The shell answers with a value above 32 when it started the file.
    const auto code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) {
        qCritical() << "bool Platform::startUpdate(QString)" << "ShellExecuteW" << qint64(code);
        return false;
    }
    return true;
#else
    if (!QFileInfo(filePath).isFile()) {
        qCritical() << "bool Platform::startUpdate(QString)" << "no such file" << filePath;
        return false;
    }
    // The execute bits are added to the permissions the file already has, so a downloaded file
    // that lacks them can still run.
    const QFile::Permissions permissions = QFile::permissions(filePath) | QFile::ExeOwner
                                           | QFile::ExeUser;
    if (!QFile::setPermissions(filePath, permissions)) {
        qCritical() << "bool Platform::startUpdate(QString)" << "cannot make executable"
                    << filePath;
        return false;
    }
    // Started detached, the update does not end with this process.
    if (!QProcess::startDetached(filePath, QStringList())) {
        qCritical() << "bool Platform::startUpdate(QString)" << "cannot start" << filePath;
        return false;
    }
    return true;
#endif
}

} // namespace Platform
