#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The texts the program shows the cashier when something needs their action, in one place, so
// that support can find them and a translation touches one file.
namespace Texts {
// The button that acknowledges a message that stays until read.
QString acknowledge();
// "(ещё N)": how many more messages wait behind the one shown.
QString moreWaiting(int count);
// The day's log file reached its size cap; its last line.
QString logCapReached(int mebibytes);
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

// The title of the message of a copy that does not start.
QString notStartedTitle();
// A second copy refused: which journal, and who holds it (secondCopyHolder or
// secondCopyHolderUnknown).
QString secondCopy(const QString &journalFile, const QString &holder);
QString secondCopyHolder(qint64 pid, const QString &hostName, const QDateTime &since);
QString secondCopyHolderUnknown(const QString &lockFile);
// The journal's lock file cannot be made at all, and why (one of the reasons below).
QString journalLockFailed(const QString &lockFile, const QString &reason);
// The log line of a lock file that named no copy, taken over at the start.
QString journalLockUnnamedTakenOver(const QString &lockFile);

// Reasons a file or folder cannot be used.
QString noPermission();
QString fileSystemError();
QString folderNotCreated(const QString &folder);

// Why a print task is not there.
QString taskNotCreated(const QString &path, const QString &error);
QString taskNotWritten(const QString &path, const QString &error);
QString taskPartlyWritten(qint64 onDisk, qint64 expected);
QString taskNameTaken();
QString folderMissing(const QString &folder);
QString sharedFolderReplaced();
QString sharedFolderNotMounted();
QString sharedFolderStopped(const QString &folder, const QString &reason);
QString answerMissingAfterCrash(const QString &task, int seconds);
QString answerStale(const QString &path, const QString &task);

// Why a receipt could not be composed.
QString transferUnreadable(quint64 trId);
QString contactDocumentBroken();
QString unknownSource(const QString &provider);

// A receipt not sent: the status bar's passing text, and the alert that names the reason.
QString receiptNotSent(quint64 trId);
QString receiptNotSent(quint64 trId, const QString &reason);

// The register's own tasks of the window, named as on its buttons, and the alert when one is not
// sent.
QString xReport();
QString zReport();
QString newShift();
QString reportNotSent(const QString &task, const QString &reason);

// The settings file cannot be read: the alert, the same as a reason, and the reasons.
QString settingsUnreadable(const QString &path, const QString &reason);
QString settingsFileBroken(const QString &path, const QString &reason);
QString linkToNothing(const QString &target);
QString folderInPlace();
QString notRegularFile();
QString notOpened(const QString &error);
QString notRead(const QString &error);
QString zeroBytes();
QString formatError();
QString noAccess();
// The settings file cannot be written.
QString notWritable();

// The settings window: its title, a save that failed, and a file it shows as defaults.
QString settingsTitle();
QString settingsNotSaved(const QString &path, const QString &reason);
QString settingsShownAsDefaults(const QString &path, const QString &reason);
// Why a fiscal task was not written: the journal did not take its record.
QString taskNotRecorded();

// Why a file of another program was not read.
QString fileTooLarge(int mebibytes);
QString xmlTooDeep(int levels);
// A file that did not parse and stayed unchanged for that many seconds: its writer is done.
QString fileNeverParsed(int seconds);
// A Contact operation's file, or the register's answer to a receipt, that was not read: its name,
// why, and the name it was set aside under (empty when it could not be renamed).
QString contactFileRejected(const QString &file, const QString &why, const QString &setAsideAs);
QString answerFileRejected(const QString &file, const QString &why, const QString &setAsideAs);

// Why an operation's amount keeps its receipt from printing by itself.
QString amountUnreadable();
QString amountPastRange();
QString amountNotPlain();
QString amountNotPositive();
QString amountOverLimit(qint64 limitKop);
// An operation journaled but not printed by itself: its amount as written and why; or the same
// Contact operation as an earlier row (0: a row cleared from the journal).
QString operationHeld(const QString &provider, int rowId, const QString &reference,
                      const QString &amountText, const QString &why);
QString sameOperationHeld(const QString &reference, int rowId, int sameAs);
// The parts of a held row's question: its amount and why, the same operation in the journal,
// the earlier row of it gone with a clearing.
QString heldAmount(const QString &amountText, const QString &why);
QString heldSameOperation();
QString heldEarlierCleared();
// One row as a held row's question names it.
QString heldRow(int rowId, const QString &reference, double amount, const QString &clients);
// The question before a held row's fiscal receipt is printed by hand: why it was held, the
// kopecks the register would be given, and the rows concerned.
QString heldQuestion(const QString &why, qint64 totalKop, const QStringList &rows);
// A fiscal receipt refused: its amount cannot be read at all.
QString amountRefused(const QString &amountText);

// A print the cashier asked for while the same receipt was already on its way.
QString receiptAlreadySent(const QString &trId);
// A burst of new operations under automatic printing: the question's title and text.
QString burstTitle();
QString burstQuestion(int count);
// The log lines of that question: asked, answered, and left open when the program ended.
QString burstAsked(int count);
QString burstAnswered(int count, bool print);
QString burstLeftUnanswered(int count);
// A receipt whose task waits for the register's answer: the list's hint, and the question
// before it is printed again by hand.
QString awaitingAnswer();
QString awaitingAnswerQuestion(qint64 trId);
// One fiscal document of a row, for its tool tip: a sale or a return, sent when, and what the
// register answered.
QString fiscalDocument(bool sale, const QDateTime &sent, const QString &mark, const QString &docId,
                       bool failed);
// The question before a return receipt (rich text): the receipt, its amount and its clients.
QString returnQuestion(qint64 trId, double amount, const QString &clients);
// Clearing the journal: the question, what was done, and why it was not.
QString clearTitle();
QString clearQuestion(qint64 startNumber);
QString journalCleared(const QString &backup);
QString journalNotCleared(const QString &reason);

// The journal at start: while it is checked, found damaged (which file, what happened, where the
// copies are), and a -wal file of another journal set aside.
QString journalChecking();
QString journalDamaged(const QString &journalFile, const QString &what, const QString &backups);
QString journalMalformed(const QString &detail);
QString journalEmptied(const QString &identityFile);
QString journalMissing(const QString &identityFile);
QString walStays(const QString &wal, const QString &error);
QString walSetAside(const QString &wal, const QString &aside);
// Why a receipt is not sent while the journal is refused.
QString journalRefused();
// The health line's journal part: not looked at yet, refused, in order; the newest copy (or
// none yet) and why the latest copy failed.
QString journalNotLookedAt();
QString journalHealthRefused(const QString &journalFile);
QString journalHealthOk(const QString &journalFile);
QString latestBackup(const QDateTime &at, const QString &path);
QString noBackupYet();
QString backupFailed(const QString &error);
} // namespace Texts
