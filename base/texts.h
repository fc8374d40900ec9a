#pragma once

#include <QString>

// The texts the program shows the cashier when something needs their action, in one place, so
// that support can find them and a translation touches one file.
namespace Texts {
// The button that acknowledges a message that stays until read.
QString acknowledge();
// "(ещё N)": how many more messages wait behind the one shown.
QString moreWaiting(int count);

// Why a file of another program was not read.
QString fileTooLarge(int mebibytes);
QString xmlTooDeep(int levels);
// A Contact operation's file, or the register's answer to a receipt, that was not read: its name,
// why, and the name it was set aside under (empty when it could not be renamed).
QString contactFileRejected(const QString &file, const QString &why, const QString &setAsideAs);
QString answerFileRejected(const QString &file, const QString &why, const QString &setAsideAs);
} // namespace Texts
