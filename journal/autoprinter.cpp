#include "journal/autoprinter.h"

#include "base/faultpoint.h"
#include "base/platform.h"
#include "base/texts.h"
#include "providers/qprinttaskwriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <optional>

AutoPrinter::AutoPrinter(QObject *parent)
    : QObject(parent)
{ }

void AutoPrinter::setEnabled(bool receipts, bool slips)
{
    m_receipts = receipts;
    m_slips = slips;
}

void AutoPrinter::step(JournalStore &journal, const PrintFunction &print)
{
    AutoPrints entries = journal.autoPrints();
    // A failed look goes on with the whole step, which reports what fails.
    const auto open
            = [&entries](AutoPrints::What what) { return entries.anyOpen(what).value_or(true); };
    // Receipts taken in while the switch was on wait, unasked, while it is off.
    if (m_receipts && open(AutoPrints::What::Receipt)) {
        const std::optional<AutoPrints::Held> held = entries.settle(burstThreshold);
        if (!held) {
            qCritical() << "void AutoPrinter::step" << entries.lastError();
            emit alert(Texts::journalNotWritten(entries.lastError()));
            return;
        }
        if (held->count > 0 && !m_asking.exchange(true)) {
            if (held->lastRowId > m_answeredUpTo.load())
                emit burst(held->count, held->lastRowId);
            else
                m_asking = false;
        }
        const std::optional<QList<AutoPrints::Entry>> receipts = entries.approvedReceipts();
        if (receipts)
            printEntries(journal, *receipts, AutoPrints::What::Receipt, print);
        else
            qCritical() << "void AutoPrinter::step" << entries.lastError();
    }
    if (m_slips && open(AutoPrints::What::Slip)) {
        settleSending(entries);
        const std::optional<QList<AutoPrints::Entry>> slips = entries.approvedSlips();
        if (slips)
            printEntries(journal, *slips, AutoPrints::What::Slip, print);
        else
            qCritical() << "void AutoPrinter::step" << entries.lastError();
    }
}

bool AutoPrinter::waitsForRetry(int entryId) const
{
    const auto failed = m_failed.constFind(entryId);
    return failed != m_failed.constEnd() && !failed->hasExpired(m_retryMs);
}

void AutoPrinter::printEntries(JournalStore &journal, const QList<AutoPrints::Entry> &list,
                               AutoPrints::What what, const PrintFunction &print)
{
    AutoPrints entries = journal.autoPrints();
    QStringList sourcesDown; // one failure per source and step: the rest wait with it
    for (const AutoPrints::Entry &entry : list) {
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        if (waitsForRetry(entry.id))
            continue;
        const std::optional<JournalStore::Row> row = journal.row(entry.rowId);
        if (!row) {
            if (!journal.failures().isEmpty())
                return; // the journal cannot be read now
            entries.markSent(entry.id); // the row is gone: nothing to print
            continue;
        }
        if (sourcesDown.contains(row->provider))
            continue;
        // A fiscal receipt is recorded by its own task before its file exists. A slip has no
        // answer to wait for: its entry takes the file's name before the file is written, so
        // that after a crash the file tells whether it was.
        bool claimed = false;
        const Claim claim = [&](const QString &folder, const QString &name) {
            claimed = entries.markSending(entry.id, folder, name);
            if (claimed) {
                FaultPoint::reach(FaultPoint::slipClaimed);
            } else {
                qCritical() << "void AutoPrinter::printEntries" << entries.lastError();
                emit alert(Texts::journalNotWritten(entries.lastError()));
            }
            return claimed;
        };
        // A slip's entry also learns when its whole file waits to be renamed into place: after
        // a crash the part file, or its absence, then tells whether the register can have it.
        std::optional<QPrintTaskWriter::StageScope> stage;
        if (what == AutoPrints::What::Slip)
            stage.emplace([&](const QString &, const QDateTime &) {
                return claimed && entries.markStaged(entry.id);
            });
        if (!print(*row, what, what == AutoPrints::What::Slip ? claim : Claim())) {
            if (claimed)
                entries.approveAgain(entry.id);
            m_failed[entry.id].start();
            sourcesDown << row->provider;
            continue;
        }
        m_failed.remove(entry.id);
        entries.markSent(entry.id);
    }
}

void AutoPrinter::settleSending(AutoPrints &entries)
{
    const std::optional<QList<AutoPrints::Entry>> sending = entries.sendingSlips();
    if (!sending)
        return;
    for (const AutoPrints::Entry &entry : *sending) {
        const QString path = entry.folder + QLatin1Char('/') + entry.taskName;
        const QString part = QPrintTaskWriter::partPath(path);
        bool sent = false;
        if (entry.staged) {
            // Whole before the end: renamed into place now if it still waits, and no part file
            // means it was renamed, and maybe taken by the register already.
            sent = !QFileInfo::exists(part) || Platform::renameWithoutReplace(part, path);
            if (!sent)
                QFile::remove(part); // the name went to another file: printed anew
        } else {
            // Never staged: not visible to the register, unless a whole file is there (written
            // by a program from before the staging, or renamed by it).
            QFile::remove(part);
            sent = QFileInfo::exists(path);
        }
        if (sent ? entries.markSent(entry.id) : entries.approveAgain(entry.id))
            qDebug() << "void AutoPrinter::settleSending" << entry.taskName << sent;
    }
}

bool AutoPrinter::answer(JournalStore &journal, bool print, int lastRowId)
{
    AutoPrints entries = journal.autoPrints();
    const bool decided = entries.decide(print, lastRowId);
    if (decided) {
        m_answeredUpTo = lastRowId;
    } else {
        qCritical() << "bool AutoPrinter::answer" << entries.lastError();
        emit alert(Texts::journalNotWritten(entries.lastError()));
    }
    m_asking = false;
    return decided;
}
