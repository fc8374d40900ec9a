#pragma once

#include <QString>

// The texts the program shows the cashier when something needs their action, in one place, so
// that support can find them and a translation touches one file.
namespace Texts {
// The button that acknowledges a message that stays until read.
QString acknowledge();
// "(ещё N)": how many more messages wait behind the one shown.
QString moreWaiting(int count);
// The journal refused a write that must not be lost.
QString journalNotWritten(const QString &reason);
} // namespace Texts
