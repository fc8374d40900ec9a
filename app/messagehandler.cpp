#include "messagehandler.h"

#include "qlogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_WIN
#include <QOperatingSystemVersion>
#endif

namespace {
// Constructed during static initialisation so that its folder and file of the day exist before
// main runs; the program's main references messageHandler, which keeps this object linked in.
QLogger g_fileWriter(nullptr);

const char *consoleCodec()
{
#ifdef Q_OS_WIN
    // The console of the old Windows versions speaks the DOS code page.
    if (QOperatingSystemVersion::current() < QOperatingSystemVersion::WindowsVista)
        return "CP866";
    return "Windows-1251";
#else
    return "UTF-8";
#endif
}
} // namespace

QLogger &OstrelLog::fileWriter()
{
    return g_fileWriter;
}

QString OstrelLog::formatLine(QtMsgType type, const QString &msg, const QString &appName)
{
    QString line = QStringLiteral("[")
                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"))
                   + QStringLiteral("]: ");
    if (!appName.isEmpty())
        line += appName + QLatin1Char('|');
    switch (type) {
    case QtDebugMsg:
        if (!useLogFile)
            line += QStringLiteral("Debug: ");
        break;
    case QtInfoMsg:
        break;
    case QtWarningMsg:
        line += QStringLiteral("Warning: ");
        break;
    case QtCriticalMsg:
        line += QStringLiteral("Critical: ");
        break;
    case QtFatalMsg:
        break;
    }
    return line + msg;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    const QString line = OstrelLog::formatLine(type, msg, QCoreApplication::applicationName());
    if (!OstrelLog::noConsoleLog) {
        QTextStream out(stdout);
        out.setCodec(consoleCodec());
        out << line << Qt::endl;
    }
    if (OstrelLog::useLogFile)
        g_fileWriter.write(line);
}
