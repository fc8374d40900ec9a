#pragma once

#include <QString>
#include <QtGlobal>

class QLogger;

namespace OstrelLog {
// Both off in the shipped program: lines go to standard output only.
constexpr bool noConsoleLog = false;
constexpr bool useLogFile = false;

// The line that the handler writes for one message, the message escaped.
QString formatLine(QtMsgType type, const QString &msg, const QString &appName);
// A message on one line: "\\" for a backslash, "\n" for a line feed, "\r" for a carriage
// return, so that every line of the log starts with its time and reads back exactly.
QString escaped(const QString &msg);
// The log file writer that exists from before main until exit.
QLogger &fileWriter();
} // namespace OstrelLog

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
