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
// An answer of the register whose fiscal data the journal did not take; it is kept.
QString answerNotStored(const QString &path, const QString &reason);
// An answer of the register that held no fiscal data and was put aside.
QString answerUnusable(const QString &path);
// An operation the journal did not take; its file or transfer is taken again later.
QString operationNotStored(const QString &reason);
// A Contact file that was taken but cannot be removed from the shared folder.
QString contactFileStays(const QString &path);
} // namespace Texts
