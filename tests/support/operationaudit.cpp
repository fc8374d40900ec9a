/*
 * Reconstructs what became of fed operations from two sources: journal rows read from each SQLite
 * file, and the register emulator's output, with sale receipts parsed from its journal.txt and
 * slips from its slip-*.html files. Journal rows are matched to an operation by provider and
 * tr_id, while receipts and slips are matched only by their printed number. count() turns the
 * matches into tallies and finding lines, settled() says whether every operation has reached its
 * final state, and progress() gives a summary to compare between polls. Each call rereads all
 * sources, so every result reflects the files at that moment.
 */
#include "operationaudit.h"

#include "journalreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
QString readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty text, which yields no receipts or fields rather
    // than an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString captured(const QString &text, const QString &pattern)
{
    // Takes the first group of the first match. With no match the result is an empty string, which
    // toLongLong turns into 0 and the mark and document fields keep empty.
    return QRegularExpression(pattern).match(text).captured(1);
}

// The number an operation's receipt and slip carry.
const QString numberPattern = QStringLiteral("КАССОВЫЙ ЧЕК №\\s*(\\d+)");
} // namespace

// Adds every tally and appends the other's findings, for totals over several audits.
OperationAudit::Counts &OperationAudit::Counts::operator+=(const Counts &other)
{
    lost += other.lost;
    doubled += other.doubled;
    unprinted += other.unprinted;
    corrupt += other.corrupt;
    findings += other.findings;
    return *this;
}

OperationAudit::OperationAudit(const QString &journalFile, const QString &registerFolder)
    : OperationAudit(QStringList {journalFile}, registerFolder)
{ }

OperationAudit::OperationAudit(const QStringList &journalFiles, const QString &registerFolder)
    : m_journalFiles(journalFiles)
    , m_registerFolder(registerFolder)
{ }

QList<OperationAudit::Row> OperationAudit::rows(QString *integrity) const
{
    QList<Row> result;
    QStringList checks;
    // Rows of all journals are concatenated in list order, each journal in id order.
    for (const QString &journalFile : m_journalFiles) {
        // Opening a missing file would create it: the program makes its journal itself.
        if (!QFileInfo::exists(journalFile))
            continue;
        JournalReader reader(journalFile);
        // The check answers "ok" for a sound file. Anything else, including the empty text of a
        // failed query, is kept for that file.
        const QString check = reader.value(QStringLiteral("PRAGMA integrity_check")).toString();
        if (check != QLatin1String("ok"))
            checks << QStringLiteral("%1: %2").arg(journalFile, check);
        const QList<QVariantList> found = reader.select(
                QStringLiteral("SELECT provider, tr_id, fiskal_mark, fiskal_doc_id FROM "
                               "transactions ORDER BY id"));
        // Null columns become empty strings or 0, so a row still without fiscal data has an empty
        // mark.
        for (const QVariantList &v : found)
            result << Row {v.at(0).toString(), v.at(1).toLongLong(), v.at(2).toString(),
                           v.at(3).toString()};
    }
    if (integrity)
        *integrity = checks.isEmpty() ? QStringLiteral("ok") : checks.join(QLatin1String("; "));
    return result;
}

QList<OperationAudit::Printed> OperationAudit::receipts() const
{
    QList<Printed> result;
    const QString journal = readText(m_registerFolder + QStringLiteral("/journal.txt"));
    // Every entry opens with "==== <time stamp>  [<task>  ]<what> ====".
    const QRegularExpression header(QStringLiteral("^==== (.*) ====$"),
                                    QRegularExpression::MultilineOption);
    // Applied to a header's inner text, e.g. "d t  T7  fiscal sale receipt" gives task "T7".
    // Headers of any other entry are skipped.
    const QRegularExpression sale(QStringLiteral("^\\S+ \\S+  (\\S+)  fiscal sale receipt$"));
    QRegularExpressionMatchIterator it = header.globalMatch(journal);
    QList<QRegularExpressionMatch> headers;
    while (it.hasNext())
        headers << it.next();
    for (int i = 0; i < headers.size(); ++i) {
        const QRegularExpressionMatch isSale = sale.match(headers.at(i).captured(1));
        if (!isSale.hasMatch())
            continue;
        // An entry's body runs from the end of its header to the start of the next header, or to
        // the end of the text for the last one.
        const int from = headers.at(i).capturedEnd();
        const int to = i + 1 < headers.size() ? headers.at(i + 1).capturedStart() : journal.size();
        const QString entry = journal.mid(from, to - from);
        Printed p;
        p.task = isSale.captured(1);
        // A receipt whose text lacks the number gets 0, so it matches only an operation whose id
        // is 0.
        p.number = captured(entry, numberPattern).toLongLong();
        p.docId = captured(entry, QStringLiteral("fiscal document (\\d+),"));
        p.mark = captured(entry, QStringLiteral("fiscal mark (\\d+),"));
        result << p;
    }
    return result;
}

QList<OperationAudit::Printed> OperationAudit::slips() const
{
    QList<Printed> result;
    const QDir dir(m_registerFolder);
    // Each slip file becomes one Printed whose task is the file name, shown in findings.
    for (const QString &name : dir.entryList({QStringLiteral("slip-*.html")}, QDir::Files)) {
        const QString html = readText(dir.filePath(name));
        Printed p;
        p.task = name;
        p.number = captured(html, numberPattern).toLongLong();
        // \d* accepts an empty field, so a slip printed without fiscal data yields an empty mark
        // or document rather than no match.
        p.mark = captured(html, QStringLiteral("ФПД:\\s*(\\d*)"));
        p.docId = captured(html, QStringLiteral("ФД №:\\s*(\\d*)"));
        result << p;
    }
    return result;
}

OperationAudit::Counts OperationAudit::count(const QList<Operation> &fed) const
{
    Counts c;
    QString integrity;
    const QList<Row> journalRows = rows(&integrity);
    if (integrity != QLatin1String("ok")) {
        // One corrupt, however many files failed the check.
        ++c.corrupt;
        c.findings << QStringLiteral("integrity check of %1").arg(integrity);
    }
    const QList<Printed> printed = receipts();
    const QList<Printed> printedSlips = slips();
    // These copies shrink as operations claim their rows and receipts, and whatever is left at the
    // end belongs to no fed operation. Slips are not tracked this way.
    QList<Row> unclaimedRows = journalRows;
    QList<Printed> unclaimedReceipts = printed;

    for (const Operation &op : fed) {
        const QString name = QStringLiteral("%1 %2").arg(op.provider).arg(op.id);
        QList<Row> opRows;
        for (const Row &r : journalRows) {
            if (r.provider == op.provider && r.id == op.id)
                opRows << r;
        }
        unclaimedRows.erase(std::remove_if(unclaimedRows.begin(), unclaimedRows.end(),
                                           [&op](const Row &r) {
                                               return r.provider == op.provider && r.id == op.id;
                                           }),
                            unclaimedRows.end());
        QList<Printed> opReceipts;
        for (const Printed &p : printed) {
            if (p.number == op.id)
                opReceipts << p;
        }
        unclaimedReceipts.erase(
                std::remove_if(unclaimedReceipts.begin(), unclaimedReceipts.end(),
                               [&op](const Printed &p) { return p.number == op.id; }),
                unclaimedReceipts.end());
        QList<Printed> opSlips;
        for (const Printed &p : printedSlips) {
            if (p.number == op.id)
                opSlips << p;
        }

        // One operation can land in several tallies: e.g. no row and no receipt counts it both
        // lost and unprinted.
        if (opRows.isEmpty()) {
            ++c.lost;
            c.findings << name + QStringLiteral(": lost, no journal row");
        }
        // Adds at most one per operation, even when rows, receipts and slips are all repeated.
        if (opRows.size() > 1 || opReceipts.size() > 1 || opSlips.size() > 1) {
            ++c.doubled;
            c.findings << QStringLiteral("%1: doubled, %2 rows, %3 fiscal sale receipts, %4 slips")
                                  .arg(name)
                                  .arg(opRows.size())
                                  .arg(opReceipts.size())
                                  .arg(opSlips.size());
        }
        if (opReceipts.isEmpty()) {
            ++c.unprinted;
            c.findings << name + QStringLiteral(": unprinted, no fiscal sale receipt");
        } else if (opSlips.isEmpty()) {
            ++c.unprinted;
            c.findings << name
                            + QStringLiteral(": unprinted, fiscal receipt %1 has no slip")
                                      .arg(opReceipts.first().docId);
        }
        // Fiscal data is compared only against a single receipt. With two receipts the operation
        // is already doubled, and there is no one register answer to hold rows to.
        if (opReceipts.size() != 1)
            continue;
        const Printed &receipt = opReceipts.first();
        bool differs = false;
        for (const Row &r : qAsConst(opRows)) {
            // A row still waiting for its fiscal data has an empty mark, so it differs too.
            if (r.mark != receipt.mark || r.docId != receipt.docId) {
                differs = true;
                c.findings << QStringLiteral("%1: corrupt, the row holds mark \"%2\" document "
                                             "\"%3\", the register gave mark %4 document %5")
                                      .arg(name, r.mark, r.docId, receipt.mark, receipt.docId);
            }
        }
        for (const Printed &slip : qAsConst(opSlips)) {
            if (slip.mark != receipt.mark || slip.docId != receipt.docId) {
                differs = true;
                c.findings << QStringLiteral("%1: corrupt, slip %2 carries mark \"%3\" document "
                                             "\"%4\", the register gave mark %5 document %6")
                                      .arg(name, slip.task, slip.mark, slip.docId, receipt.mark,
                                           receipt.docId);
            }
        }
        // Any number of differing rows and slips adds one to corrupt for the operation, while each
        // of them gets its own finding line.
        c.corrupt += differs ? 1 : 0;
    }
    // Each row that no fed operation claimed counts as one corrupt.
    for (const Row &r : qAsConst(unclaimedRows)) {
        ++c.corrupt;
        c.findings << QStringLiteral("%1 %2: corrupt, a row of no operation fed")
                              .arg(r.provider)
                              .arg(r.id);
    }
    for (const Printed &p : qAsConst(unclaimedReceipts)) {
        ++c.corrupt;
        c.findings << QStringLiteral("receipt of task %1 (number %2): corrupt, of no operation "
                                     "fed")
                              .arg(p.task)
                              .arg(p.number);
    }
    return c;
}

bool OperationAudit::settled(const QList<Operation> &fed) const
{
    const QList<Row> journalRows = rows(nullptr);
    const QList<Printed> printed = receipts();
    const QList<Printed> printedSlips = slips();
    // True when any printed item carries the given number.
    const auto numbered = [](const QList<Printed> &list, qint64 id) {
        return std::any_of(list.begin(), list.end(),
                           [id](const Printed &p) { return p.number == id; });
    };
    for (const Operation &op : fed) {
        const bool answered
                = std::any_of(journalRows.begin(), journalRows.end(), [&op](const Row &r) {
                      // A row counts only once its fiscal mark is filled in.
                      return r.provider == op.provider && r.id == op.id && !r.mark.isEmpty();
                  });
        // Returns at the first operation still missing something, so an empty fed list is settled.
        if (!answered || !numbered(printed, op.id) || !numbered(printedSlips, op.id))
            return false;
    }
    return true;
}

QString OperationAudit::progress() const
{
    const QList<Row> journalRows = rows(nullptr);
    // Rows with a non-empty mark make up the "fiscal data" figure.
    const int marks = int(std::count_if(journalRows.begin(), journalRows.end(),
                                        [](const Row &r) { return !r.mark.isEmpty(); }));
    // e.g. "rows 3, fiscal data 2, receipts 2, slips 1".
    return QStringLiteral("rows %1, fiscal data %2, receipts %3, slips %4")
            .arg(journalRows.size())
            .arg(marks)
            .arg(receipts().size())
            .arg(slips().size());
}
