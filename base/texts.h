#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Every text the program shows the cashier (messages, questions, the status bar, the health
// line, tool tips, the command line), in one place so that support finds them and a translation
// touches one file: each goes through QCoreApplication::translate with the context "Texts", so
// a translation is a .qm file beside the program and no code changes. The forms' texts are
// translated through their .ui files; the receipts' texts stay with their composers, as the
// register prints them.
namespace Texts {
// ---- Messages that stay until read: the alert bar above the journal ----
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

// A Contact operation's file, or the register's answer to a receipt, that was not read: its name,
// why, and the name it was set aside under (empty when it could not be renamed).
QString contactFileRejected(const QString &file, const QString &why, const QString &setAsideAs);
QString answerFileRejected(const QString &file, const QString &why, const QString &setAsideAs);

// An operation journaled but not printed by itself: its amount as written and why; or the same
// Contact operation as an earlier row (0: a row cleared from the journal).
QString operationHeld(const QString &provider, int rowId, const QString &reference,
                      const QString &amountText, const QString &why);
QString sameOperationHeld(const QString &reference, int rowId, int sameAs);

// ---- Starting: a second copy refused, the journal's lock and its check ----
// The title of the message of a copy that does not start.
QString notStartedTitle();

// A second copy refused: which journal, and who holds it (secondCopyHolder or
// secondCopyHolderUnknown).
QString secondCopy(const QString &journalFile, const QString &holder);
QString secondCopyHolder(qint64 pid, const QString &hostName, const QDateTime &since);
QString secondCopyHolderUnknown(const QString &lockFile);

// The journal's lock file cannot be made at all, and why (one of the reasons below).
QString journalLockFailed(const QString &lockFile, const QString &reason);

// The journal at start: while it is checked, found damaged (which file, what happened, where the
// copies are), and a -wal file of another journal set aside.
QString journalChecking();
QString journalDamaged(const QString &journalFile, const QString &what, const QString &backups);
QString journalMalformed(const QString &detail);
QString journalEmptied(const QString &identityFile);
QString journalMissing(const QString &identityFile);
QString walStays(const QString &wal, const QString &error);
QString walSetAside(const QString &wal, const QString &aside);

// ---- The main window: its status bar, menus and the questions of its commands ----
// The status bar: the journal does not open, its rows are not counted, the rows counted.
QString journalNoConnection();
QString rowCountFailed();
QString scanCount(int count);

// The status bar's cashier.
QString cashier(const QString &name, int userId);

// Why a poll failed (the health line's tool tip), and the cashier of the status bar when the
// settings name none.
QString noConnection();
QString transferNotRead();
QString anyCashier();

// The menus the window adds its commands to.
QString controlMenu();
QString cashMenu();

// The settings refused while automatic printing is on: the title and the reason.
QString settingsMenuTitle();
QString settingsLockedByAutoPrint();

// The questions before the shift is closed on the register and before the program closes.
QString closeShiftTitle();
QString closeShiftQuestion();
QString quitTitle();
QString quitQuestion();

// A print the cashier asked for while the same receipt was already on its way.
QString receiptAlreadySent(const QString &trId);

// A burst of new operations under automatic printing: the question's title and text.
QString burstTitle();
QString burstQuestion(int count);

// A receipt whose task waits for the register's answer: the list's hint, and the question
// before it is printed again by hand.
QString awaitingAnswer();
QString awaitingAnswerQuestion(qint64 trId);

// A fiscal receipt refused: its amount cannot be read at all.
QString amountRefused(const QString &amountText);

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

// The question before a return receipt (rich text): the receipt, its amount and its clients.
QString returnQuestion(qint64 trId, double amount, const QString &clients);

// No row chosen, or the row gone from the journal.
QString noRowSelected();
QString rowNotFound(int id);

// The questions' titles: a sale receipt, a return receipt.
QString printTitle();
QString printReturnTitle();

// A receipt printed before, printed again.
QString printAgainQuestion(qint64 trId);

// ---- The journal list: its columns and a row's tool tip ----
// The journal list's header of a column (empty for one without a header).
QString journalColumn(int column);

// One fiscal document of a row, for its tool tip: a sale or a return, sent when, and what the
// register answered.
QString fiscalDocument(bool sale, const QDateTime &sent, const QString &mark, const QString &docId,
                       bool failed);

// ---- The search bar above the journal: search, totals, export ----
// Its field, date boxes, buttons and their tool tips.
QString searchPlaceholder();
QString searchByDate();
QString searchDateTo();
QString searchFind();
QString searchClear();
QString searchTotals();
QString searchTotalsTip();
QString searchExport();
QString searchExportTip();

// Its commands, as the window's menu lists them.
QString searchFindCommand();
QString searchTotalsCommand();
QString searchExportCommand();

// How many rows the list shows: the newest, more found than shown, all found.
QString searchCountLatest(int rows);
QString searchCountOver(int rows);
QString searchCountFound(int rows);

// The journal does not open: the message's title and text (the status bar shows the same).
QString journalTitle();
QString journalNotConnected();

// The totals of a date range (rich text): title, failure, the table's head and last row, the
// operations without a fiscal mark and one of them.
QString totalsTitle(const QString &from, const QString &to);
QString totalsFailed(const QString &error);
QString totalsHead();
QString totalsAll(int operations, const QString &money);
QString totalsUnmarked(qint64 count);
QString totalsUnmarkedRow(const QString &provider, qint64 trId, const QString &amount,
                          const QString &clients);

// The export of a date range to CSV: the dialog's title and filter, done, not written.
QString exportTitle();
QString exportFilter();
QString exportWritten(const QString &path);
QString exportNotWritten(const QString &path, const QString &error);

// ---- The health line under the journal: each part's word and tool tip ----
// A time that has not come yet.
QString healthNever();

// The shared folder: its word; not checked yet, taking tasks, refusing them.
QString healthFolderWord();
QString healthFolderUnchecked();
QString healthFolderOk(const QString &folder);
QString healthFolderFailed(const QString &error, const QString &folder);

// The settings file: its word; not read yet, unreadable, missing, read.
QString healthSettingsWord();
QString healthSettingsUnread();
QString healthSettingsFailed(const QString &error, const QString &file);
QString healthSettingsMissing(const QString &file);
QString healthSettingsOk(const QString &file);

// The databases (transfers and journal): their word; the transfers not polled yet, polled, failing.
QString healthDatabasesWord();
QString healthTransfersUnpolled();
QString healthTransfersOk(const QString &lastScan);
QString healthTransfersFailed(const QString &error, const QString &lastScan);

// The register: its word, alone or with the receipts waiting; all answered, how many wait, the
// oldest of them, and what to check when it is late.
QString healthRegisterWord();
QString healthRegisterWaitingWord(int waiting);
QString healthRegisterAnswered();
QString healthRegisterWaiting(int waiting);
QString healthOldestWaiting(const QString &age, const QString &sent);
QString healthRegisterCheck();

// The health line's journal part: not looked at yet, refused, in order; the newest copy (or
// none yet) and why the latest copy failed.
QString journalNotLookedAt();
QString journalHealthRefused(const QString &journalFile);
QString journalHealthOk(const QString &journalFile);
QString latestBackup(const QDateTime &at, const QString &path);
QString noBackupYet();
QString backupFailed(const QString &error);

// Why the shared folder takes no tasks (the health line's tool tip).
QString folderNotSet();
QString folderAbsent();
QString folderIsNoFolder();
QString folderNotWritable();
QString folderProbeFailed(const QString &error);

// ---- The settings window (its form's own texts come from its .ui file) ----
// The settings window: its title, a save that failed, and a file it shows as defaults.
QString settingsTitle();
QString settingsNotSaved(const QString &path, const QString &reason);
QString settingsShownAsDefaults(const QString &path, const QString &reason);

// Clearing the journal: the question, what was done, and why it was not.
QString clearTitle();
QString clearQuestion(qint64 startNumber);
QString journalCleared(const QString &backup);
QString journalNotCleared(const QString &reason);

// ---- The about box and updates ----
// The about box: its title and lines.
QString aboutTitle();
QString aboutBuild(const QString &date);
QString aboutQt(const QString &version);
QString aboutSettingsFile(const QString &path);
QString aboutJournal(const QString &path);
QString aboutLogFolder(const QString &path);

// A new version: the question (rich text, with the notes of the version) and the download's
// progress bar.
QString newVersionTitle();
QString newVersionQuestion(const QString &notes);
QString updateProgress();

// An update that failed: the message's title, a download that does not match its checksum, a
// download that failed.
QString updateTitle();
QString updateMismatch();
QString updateDownloadFailed();

// ---- The command line, written to the console ----
// The program and its options as the help describes them.
QString commandLineDescription();
QString exportOptionHelp();
QString forceOptionHelp();

// An argument as a message quotes it.
QString quotedArgument(const QString &argument);

// A command line not understood, before the help.
QString badOption(const QString &error);
QString unknownOption(const QString &argument);
QString strayArgument(const QString &argument);
QString forceWithoutExport();

// --export with its values wrong: missing, not a date (which one), FROM after TO.
QString exportUsage();
QString exportNotDate(const QString &value, const QString &which);
QString exportDatesReversed(const QString &from, const QString &to);

// The export from the command line: written, or why not.
QString exportDone(int rows, const QString &file);
QString exportFailed(const QString &error);

// The log cannot be written (told once on the console).
QString logNotWritten(const QString &why);

// Why an export was not written (the window's and the command line's).
QString exportReplacesJournal(const QString &file);
QString exportFileExists(const QString &file);
QString exportNoJournal(const QString &journal);
QString exportJournalNotOpen(const QString &error);
QString exportJournalNotRead(const QString &error);
QString exportFileNotWritten(const QString &file, const QString &error);

// ---- Reasons that complete the messages above ----
// Reasons a file or folder cannot be used.
QString noPermission();
QString fileSystemError();
QString folderNotCreated(const QString &folder);
QString folderNotCreated(const QString &folder, const QString &error);
QString notAFolder(const QString &path);
QString folderRightsKept(const QString &folder, const QString &error);
QString folderOfAnotherUser(const QString &folder, uint owner);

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

// Why a fiscal task was not written: the journal did not take its record.
QString taskNotRecorded();

// Why a file of another program was not read.
QString fileTooLarge(int mebibytes);
QString xmlTooDeep(int levels);

// A file that did not parse and stayed unchanged for that many seconds: its writer is done.
QString fileNeverParsed(int seconds);

// Why an operation's amount keeps its receipt from printing by itself.
QString amountUnreadable();
QString amountPastRange();
QString amountNotPlain();
QString amountNotPositive();
QString amountOverLimit(qint64 limitKop);

// Why a receipt is not sent while the journal is refused.
QString journalRefused();

// Why the journal was not cleared: its copy's file, the journal not open, the copy not
// written, the journal out of reach.
QString backupFileNotCreated(const QString &file);
QString journalNotOpen();
QString backupNotWritten(const QString &backup, const QString &error);
QString journalUnavailable();

// ---- Log lines worded beside the messages they go with ----
// The day's log file reached its size cap; its last line.
QString logCapReached(int mebibytes);

// The log line of a lock file that named no copy, taken over at the start.
QString journalLockUnnamedTakenOver(const QString &lockFile);

// The log lines of that question: asked, answered, and left open when the program ended.
QString burstAsked(int count);
QString burstAnswered(int count, bool print);
QString burstLeftUnanswered(int count);
} // namespace Texts
