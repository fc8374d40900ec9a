#pragma once

#include <QString>
#include <QtGlobal>

class QLogger;

namespace OstrelLog {
// Both off in the shipped program: lines go to standard output only.
constexpr bool noConsoleLog = false;
constexpr bool useLogFile = false;

// The line that the handler writes for one message.
QString formatLine(QtMsgType type, const QString &msg, const QString &appName);
// The log file writer that exists from before main until exit.
QLogger &fileWriter();
} // namespace OstrelLog

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
