#include "base/messagehandler.h"

#include "base/platform.h"
#include "base/qlogger.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace {
// Set on the thread that is making the writer: a line the writer logs while it is being made
// goes to the console only.
thread_local bool t_makingWriter = false;
} // namespace

QLogger &OstrelLog::fileWriter()
{
    // Made at its first use, not before main: a run that only prints its version, its options
    // or an export must not create the log folder or say where it is.
    t_makingWriter = true;
    static QLogger writer(nullptr);
    t_makingWriter = false;
    return writer;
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
    return line + escaped(msg);
}

QString OstrelLog::escaped(const QString &msg)
{
    const auto special = [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    if (std::none_of(msg.begin(), msg.end(), special))
        return msg;
    QString out;
    out.reserve(msg.size() + 16);
    for (const QChar c : msg) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    const QString line = OstrelLog::formatLine(type, msg, QCoreApplication::applicationName());
    if (!OstrelLog::noConsoleLog)
        Platform::writeConsole(stdout, line + QLatin1Char('\n'));
    if (OstrelLog::useLogFile && !t_makingWriter)
        OstrelLog::fileWriter().write(line);
}
