/*
 * Plays a fiscal register on print-*.txt tasks found in the shared folder and its first-level
 * subfolders. A scan, started by the poll timer, 20 ms after a change notice, or once at start,
 * adds new folders to the watcher and hands each task that is not stuck to processTask. That step
 * reads the task, applies an injected refusal, the task's own check and the shift rules, then
 * either renames it to ".refused" or has execute print it. execute saves the updated RegisterState
 * before it writes the journal, removes the task and answers fiscal receipts. The state file, the
 * journal and the saved slips all live in the journal folder.
 */
#include "registeremulator.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// Formats kopecks as roubles with two decimals: 12345 gives "123.45" and 7 gives "0.07", with the
// remainder padded to two digits.
QString roubles(quint64 kopecks)
{
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// Builds one journal line: two spaces, the label padded to 34 characters (longer labels are kept
// whole), the amount right-aligned in 12 characters, then the suffix and a newline.
QString amountLine(const QString &label, quint64 kopecks, const QString &suffix = QString())
{
    return QStringLiteral("  %1 %2%3\n")
            .arg(label.leftJustified(34, QLatin1Char(' ')))
            .arg(roubles(kopecks), 12)
            .arg(suffix);
}

// Encodes in URL-safe Base64, using '-' and '_' in place of '+' and '/', and drops the trailing
// '=' padding; this is the form the answer line carries.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

// Names are matched exactly and case-sensitively; for an unknown name *fault is left unchanged and
// false is returned.
bool RegisterEmulator::parseFault(const QString &name, Fault *fault)
{
    if (name == QLatin1String("none"))
        *fault = Fault::None;
    else if (name == QLatin1String("no-answer"))
        *fault = Fault::NoAnswer;
    else if (name == QLatin1String("malformed-answer"))
        *fault = Fault::MalformedAnswer;
    else if (name == QLatin1String("refuse"))
        *fault = Fault::Refuse;
    else
        return false;
    return true;
}

RegisterEmulator::RegisterEmulator(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_faultsLeft(options.faultCount > 0 ? options.faultCount : -1)
{
    // m_scanSoon is single-shot, so each directoryChanged restarts the 20 ms wait, and a burst of
    // notices ends in one scan 20 ms after the last notice.
    m_pollTimer.setInterval(qMax(10, options.pollIntervalMs));
    m_scanSoon.setSingleShot(true);
    m_scanSoon.setInterval(20);
    connect(&m_pollTimer, &QTimer::timeout, this, &RegisterEmulator::scan);
    connect(&m_scanSoon, &QTimer::timeout, this, &RegisterEmulator::scan);
    // A change notice comes before a task is fully in place only for the temporary file of
    // the writer, which the name filter skips; a short delay merges bursts of notices.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_scanSoon,
            QOverload<>::of(&QTimer::start));
}

QString RegisterEmulator::journalFile() const
{
    return m_options.journalFolder + QStringLiteral("/journal.txt");
}

QString RegisterEmulator::stateFile() const
{
    return m_options.journalFolder + QStringLiteral("/register-state.txt");
}

bool RegisterEmulator::start()
{
    // Both folders are created together with any missing parents; an empty path is refused before
    // mkpath is tried.
    if (m_options.sharedFolder.isEmpty() || !QDir().mkpath(m_options.sharedFolder)) {
        qCritical().noquote() << QStringLiteral("Cannot use the shared folder \"%1\"")
                                         .arg(m_options.sharedFolder);
        return false;
    }
    if (m_options.journalFolder.isEmpty() || !QDir().mkpath(m_options.journalFolder)) {
        qCritical().noquote() << QStringLiteral("Cannot use the journal folder \"%1\"")
                                         .arg(m_options.journalFolder);
        return false;
    }
    // The state is loaded before the first scan, so the first receipt continues the saved document
    // numbering.
    if (!m_state.load(stateFile()))
        return false;
    if (m_options.shiftOpen && !m_state.shiftOpen) {
        // Opening a shift keeps the last document number, raises the shift number by one and sets
        // the remaining counters to 0. The state is saved before the journal records the opening.
        m_state = RegisterState {m_state.lastDocId, true, m_state.shiftNumber + 1, 0, 0, 0};
        if (!m_state.save(stateFile()))
            return false;
        appendJournal(header(QString(),
                             QStringLiteral("shift %1 opened at start").arg(m_state.shiftNumber))
                      + QLatin1Char('\n'));
    }
    qDebug().noquote() << QStringLiteral("Register emulator watches \"%1\", journal \"%2\", "
                                         "shift %3 %4, last fiscal document %5")
                                  .arg(m_options.sharedFolder, journalFile())
                                  .arg(m_state.shiftNumber)
                                  .arg(m_state.shiftOpen ? QStringLiteral("open")
                                                         : QStringLiteral("closed"))
                                  .arg(m_state.lastDocId);
    m_pollTimer.start();
    // Scans at once, so tasks already waiting are taken without waiting for the first poll.
    scan();
    return true;
}

QStringList RegisterEmulator::taskFolders() const
{
    // The shared folder comes first, then each direct subfolder in name order. The folder whose
    // canonical path equals the journal folder's is skipped, so a journal kept inside the shared
    // folder is never searched for tasks.
    QStringList folders {m_options.sharedFolder};
    const QString journal = QFileInfo(m_options.journalFolder).canonicalFilePath();
    const QDir shared(m_options.sharedFolder);
    const auto subfolders = shared.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : subfolders) {
        if (info.canonicalFilePath() != journal)
            folders.append(info.filePath());
    }
    return folders;
}

void RegisterEmulator::scan()
{
    const QStringList folders = taskFolders();
    QStringList unwatched;
    // Folders that appeared since the last pass, such as a new cashier's folder, are added to the
    // watcher; folders already watched are not added again.
    const QStringList watched = m_watcher.directories();
    for (const QString &folder : folders) {
        if (!watched.contains(folder))
            unwatched.append(folder);
    }
    if (!unwatched.isEmpty())
        m_watcher.addPaths(unwatched);

    for (const QString &folder : folders) {
        // Only files named print-*.txt are listed, with case-sensitive matching and in name order,
        // so the ".refused" and ".answer" files left beside a task never match.
        const QStringList names = QDir(folder).entryList(
                {QStringLiteral("print-*.txt")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            // m_stuck holds tasks that were handled but could not be removed or renamed. Skipping
            // them keeps the same receipt from being executed twice, but only while this process
            // runs.
            if (!m_stuck.contains(path))
                processTask(path);
        }
    }
}

void RegisterEmulator::processTask(const QString &path)
{
    QFile file(path);
    // A task that disappeared between the listing and the open is skipped without a message. Any
    // other failure to open is logged once per path and retried on every later pass until the file
    // opens, which clears the mark.
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return;
        if (!m_unreadable.contains(path))
            qCritical().noquote()
                    << QStringLiteral("Cannot read task \"%1\": %2").arg(path, file.errorString());
        m_unreadable.insert(path);
        return;
    }
    m_unreadable.remove(path);
    const QByteArray content = file.readAll();
    file.close();

    // The Refuse fault is checked before the task is parsed, so it also hits valid tasks, and each
    // refusal uses up one of the counted faults.
    if (consumeFault(Fault::Refuse)) {
        refuse(path, QStringLiteral("the register refuses the task (fault injection)"));
        return;
    }
    const RegisterTask task = RegisterTask::parse(content);
    if (!task.isValid()) {
        refuse(path, task.error());
        return;
    }
    const QString refusal = shiftRefusal(task.kind());
    if (!refusal.isEmpty()) {
        refuse(path, refusal);
        return;
    }
    execute(path, task);
}

QString RegisterEmulator::shiftRefusal(RegisterTask::Kind kind) const
{
    // Receipts and X and Z reports need an open shift, and opening a shift needs a closed one.
    // Every other kind, such as a slip or a non-fiscal copy, is accepted either way; an empty
    // string means the task is accepted.
    switch (kind) {
    case RegisterTask::FiscalSale:
    case RegisterTask::FiscalReturn:
        if (!m_state.shiftOpen)
            return QStringLiteral("a fiscal receipt needs an open shift, the shift is closed");
        break;
    case RegisterTask::XReport:
        if (!m_state.shiftOpen)
            return QStringLiteral("an X report needs an open shift, the shift is closed");
        break;
    case RegisterTask::ZReport:
        if (!m_state.shiftOpen)
            return QStringLiteral("a Z report needs an open shift, the shift is closed");
        break;
    case RegisterTask::OpenShift:
        if (m_state.shiftOpen)
            return QStringLiteral("shift %1 is open already").arg(m_state.shiftNumber);
        break;
    default:
        break;
    }
    return QString();
}

void RegisterEmulator::execute(const QString &path, const RegisterTask &task)
{
    // The entry is built in memory and goes into the journal only after the state is saved, so a
    // task refused for lack of storage leaves only its refusal entry.
    QString entry = header(path, RegisterTask::kindName(task.kind())) + QLatin1Char('\n');
    const auto printText = [&entry, &task]() {
        for (const QString &line : task.textLines())
            entry += line + QLatin1Char('\n');
    };
    quint64 docId = 0;
    QString mark;
    // A copy of the state, restored if saving fails so that the receipt leaves no trace in the
    // counters.
    const RegisterState before = m_state;

    switch (task.kind()) {
    case RegisterTask::FiscalSale:
    case RegisterTask::FiscalReturn: {
        const bool isReturn = task.kind() == RegisterTask::FiscalReturn;
        // The document number is taken by pre-increment, so with lastDocId 41 the receipt gets 42.
        // The mark is a random number below 10000000000, printed as ten digits with leading zeros.
        docId = ++m_state.lastDocId;
        mark = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64() % 10000000000ULL,
                                        10, 10, QLatin1Char('0'));
        ++m_state.receipts;
        (isReturn ? m_state.returns : m_state.sales) += task.total();
        printText();
        entry += isReturn ? QStringLiteral("  RETURN\n") : QStringLiteral("  SALE\n");
        for (const RegisterTask::Item &item : task.items())
            entry += amountLine(item.name, item.price, QStringLiteral("  tax %1").arg(item.tax));
        entry += amountLine(QStringLiteral("TOTAL"), task.total(),
                            QStringLiteral("  tax %1").arg(task.tax()));
        if (task.hasFeed())
            entry += QStringLiteral("  (feed)\n");
        entry += QStringLiteral("  (cut)\n  fiscal document %1, fiscal mark %2, shift %3\n")
                         .arg(docId)
                         .arg(mark)
                         .arg(m_state.shiftNumber);
        break;
    }
    case RegisterTask::NonFiscalCopy:
        printText();
        entry += QStringLiteral("  (feed)\n  (cut)\n");
        break;
    case RegisterTask::Slip:
        // saveSlip returns the slip's path even if writing failed; that failure is logged inside
        // it.
        entry += QStringLiteral("  slip saved as \"%1\"\n").arg(saveSlip(path, task.slipHtml()));
        break;
    case RegisterTask::XReport:
        entry += shiftSummary();
        break;
    case RegisterTask::ZReport:
        // A Z report prints the summary and then closes the shift. The counters are kept until
        // OpenShift sets them to zero, and X or Z reports are refused meanwhile.
        entry += shiftSummary() + QStringLiteral("  shift %1 closed\n").arg(m_state.shiftNumber);
        m_state.shiftOpen = false;
        break;
    case RegisterTask::OpenShift:
        m_state = RegisterState {m_state.lastDocId, true, m_state.shiftNumber + 1, 0, 0, 0};
        entry += QStringLiteral("  shift %1 opened\n").arg(m_state.shiftNumber);
        break;
    // A task that fails parsing has already been refused in processTask, so it only ends here,
    // with nothing saved or journaled.
    case RegisterTask::Invalid:
        return;
    }

    // The document number is spent before anything leaves the register: a restart must never
    // hand out the same number twice.
    if (!m_state.save(stateFile())) {
        // Restoring the copy takes back the document number and the totals, so the refused receipt
        // uses up no number.
        m_state = before;
        refuse(path, QStringLiteral("the register cannot keep its state"));
        return;
    }
    appendJournal(entry);
    // If the task cannot be removed it stays on disk and goes into m_stuck, so that later passes
    // skip it.
    if (!QFile::remove(path)) {
        qCritical().noquote() << QStringLiteral("Cannot remove the executed task \"%1\"; it "
                                                "will not be executed again")
                                         .arg(path);
        m_stuck.insert(path);
    }
    qDebug().noquote() << QStringLiteral("Task executed: %1: %2")
                                  .arg(path, RegisterTask::kindName(task.kind()));
    emit taskExecuted(path);
    // Only fiscal tasks are answered, after the task was removed, with the docId and mark made
    // above.
    if (task.isFiscal())
        answer(path, docId, mark);
}

void RegisterEmulator::refuse(const QString &path, const QString &reason)
{
    qCritical().noquote() << QStringLiteral("Task refused: %1: %2").arg(path, reason);
    appendJournal(header(path, QStringLiteral("REFUSED")) + QStringLiteral("\n  ") + reason
                  + QLatin1Char('\n'));
    // An earlier ".refused" file of the same name is removed first, since QFile::rename does not
    // overwrite an existing file.
    const QString aside = path + QStringLiteral(".refused");
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        qCritical().noquote() << QStringLiteral("Cannot move the refused task \"%1\" aside; it "
                                                "will not be taken again")
                                         .arg(path);
        m_stuck.insert(path);
    }
    emit taskRefused(path, reason);
}

bool RegisterEmulator::consumeFault(Fault fault)
{
    // Returns false and changes nothing when another fault is configured or the count is used up;
    // with -1 the count never goes down.
    if (m_options.fault != fault || m_faultsLeft == 0)
        return false;
    if (m_faultsLeft > 0)
        --m_faultsLeft;
    return true;
}

void RegisterEmulator::answer(const QString &path, quint64 docId, const QString &mark)
{
    // NoAnswer and MalformedAnswer are drawn only here, after a fiscal receipt was executed, so
    // other tasks never use up these faults.
    if (consumeFault(Fault::NoAnswer)) {
        qDebug().noquote() << QStringLiteral("No answer to \"%1\" (fault injection)").arg(path);
        return;
    }
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Result>"
                                 "<GetFiskalMarkById fiskalDocId=\"%1\" fiskalMark=\"%2\"/>"
                                 "</Result>\n")
                          .arg(docId)
                          .arg(mark);
    if (consumeFault(Fault::MalformedAnswer)) {
        qDebug().noquote()
                << QStringLiteral("Malformed answer to \"%1\" (fault injection)").arg(path);
        // Cutting at " fiskalMark" removes the mark and everything after it, closing tags
        // included, leaving for document 42 only '...<Result><GetFiskalMarkById fiskalDocId="42"',
        // which is not well-formed XML.
        xml.truncate(xml.indexOf(QLatin1String(" fiskalMark")));
    }
    // The answer is one line: "get_fiscal_mark;0;;", the XML as URL-safe Base64, and a newline. It
    // is written beside the task as "<task>.answer".
    const QByteArray content
            = QByteArrayLiteral("get_fiscal_mark;0;;") + base64Url(xml.toUtf8()) + '\n';
    const QString answerPath = path + QStringLiteral(".answer");
    if (m_options.answerDelayMs <= 0) {
        writeAnswer(answerPath, content);
        return;
    }
    // The timer's context is this, so a delayed answer is dropped if the emulator is destroyed
    // first; the path and the content are captured by value.
    QTimer::singleShot(m_options.answerDelayMs, this,
                       [this, answerPath, content]() { writeAnswer(answerPath, content); });
}

void RegisterEmulator::writeAnswer(const QString &answerPath, const QByteArray &content)
{
    if (m_options.answerInSteps) {
        writeAnswerInSteps(answerPath, content);
        return;
    }
    // The reader takes whatever it finds under the final name, so the answer appears whole.
    QSaveFile file(answerPath);
    // Until commit succeeds nothing appears under the final name, so a failed write leaves no
    // partial answer.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit()) {
        qCritical().noquote() << QStringLiteral("Cannot write the answer \"%1\": %2")
                                         .arg(answerPath, file.errorString());
        return;
    }
    qDebug().noquote() << QStringLiteral("Answer written: %1").arg(answerPath);
    emit answerWritten(answerPath);
}

void RegisterEmulator::writeAnswerInSteps(const QString &answerPath, const QByteArray &content)
{
    // As a slow server writes: the file is there, empty, while the register is still talking.
    auto *file = new QFile(answerPath, this);
    // Truncate empties any answer file of the same name that an earlier run left.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical().noquote() << QStringLiteral("Cannot write the answer \"%1\": %2")
                                         .arg(answerPath, file->errorString());
        delete file;
        return;
    }
    emit answerOpened(answerPath);
    // bounded(401) gives 0 to 400, so the pause lies between 100 and 500 ms.
    const int pauseMs = 100 + int(QRandomGenerator::global()->bounded(401));
    // Bound to the file: an emulator that stops meanwhile leaves the answer empty, as a crash
    // of the server would.
    QTimer::singleShot(pauseMs, file, [this, file, answerPath, content]() {
        // The file is closed and scheduled for deletion whether or not the write succeeded; the
        // error text is taken before close.
        const bool written = file->write(content) == content.size() && file->flush();
        const QString error = file->errorString();
        file->close();
        file->deleteLater();
        if (!written) {
            qCritical().noquote()
                    << QStringLiteral("Cannot write the answer \"%1\": %2").arg(answerPath, error);
            return;
        }
        qDebug().noquote() << QStringLiteral("Answer written: %1").arg(answerPath);
        emit answerWritten(answerPath);
    });
}

QString RegisterEmulator::saveSlip(const QString &path, const QString &html)
{
    // The slip's name comes from the task's: print-7.txt gives slip-print-7.html, then
    // slip-print-7-2.html, slip-print-7-3.html and so on if taken, so an earlier slip is never
    // overwritten.
    const QString base = m_options.journalFolder + QStringLiteral("/slip-")
            + QFileInfo(path).completeBaseName();
    QString slipPath = base + QStringLiteral(".html");
    for (int n = 2; QFile::exists(slipPath); ++n)
        slipPath = base + QStringLiteral("-%1.html").arg(n);
    QSaveFile file(slipPath);
    const QByteArray bytes = html.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qCritical().noquote() << QStringLiteral("Cannot save the slip \"%1\": %2")
                                         .arg(slipPath, file.errorString());
    return slipPath;
}

QString RegisterEmulator::shiftSummary() const
{
    // Shared by X and Z reports: the shift number, the receipt count and the sales and returns
    // totals of the current shift.
    return QStringLiteral("  shift %1, fiscal receipts %2\n")
                   .arg(m_state.shiftNumber)
                   .arg(m_state.receipts)
            + amountLine(QStringLiteral("sales"), m_state.sales)
            + amountLine(QStringLiteral("returns"), m_state.returns);
}

void RegisterEmulator::appendJournal(const QString &text)
{
    // The journal is opened in append mode for each entry. Every entry gets one more newline after
    // its own, so entries are separated by a blank line.
    QFile file(journalFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCritical().noquote() << QStringLiteral("Cannot write the journal \"%1\": %2")
                                         .arg(journalFile(), file.errorString());
        return;
    }
    file.write(text.toUtf8() + '\n');
}

QString RegisterEmulator::header(const QString &path, const QString &what) const
{
    const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // The task path is shown relative to the shared folder, for example "cashier1/print-3.txt". An
    // empty path, as for a shift opened at start, leaves only the timestamp and the event.
    const QString task = path.isEmpty()
            ? QString()
            : QDir(m_options.sharedFolder).relativeFilePath(path) + QStringLiteral("  ");
    return QStringLiteral("==== %1  %2%3 ====").arg(stamp, task, what);
}
