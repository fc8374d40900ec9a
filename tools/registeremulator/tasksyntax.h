#pragma once

#include <QByteArray>
#include <QString>

// The lexical rules of the task language that the register's check applies, one place for each.
namespace TaskSyntax {
// Amounts and tax numbers as the composers write them: plain decimal digits, no sign, no
// leading zero. Fifteen digits keep the sum of any receipt inside 64 bits.
bool parseNumber(const QString &text, quint64 *value);
// A line in quotes for an error text; a long one (a slip) is cut so that the log stays readable.
QString quoted(const QString &line);
// Strict UTF-8: false on any invalid or incomplete sequence.
bool decodeUtf8(const QByteArray &bytes, QString *text);
bool isBase64Url(QChar c);
// A character that some reader of the task could take as the end of a line: the controls and the
// Unicode line and paragraph separators. Nothing Ostrel prints needs one.
bool breaksLines(QChar c);
// "U+000A".
QString codePoint(QChar c);
} // namespace TaskSyntax
