#pragma once

#include <QString>
#include <QtGlobal>

class QLogger;

namespace OstrelLog {
// Lines go to standard output and to the daily log file alike; a windowed program on the
// cashiers' platform has no console, so the file is where they stay. Debug lines then carry no
// "Debug: " prefix, in both places.
constexpr bool noConsoleLog = false;
constexpr bool useLogFile = true;

// The line that the handler writes for one message, the message escaped.
QString formatLine(QtMsgType type, const QString &msg, const QString &appName);
// A message on one line: "\\" for a backslash, "\n" for a line feed, "\r" for a carriage
// return, so that every line of the log starts with its time and reads back exactly.
QString escaped(const QString &msg);
// The log file writer, made at its first use and kept until exit.
QLogger &fileWriter();
} // namespace OstrelLog

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
