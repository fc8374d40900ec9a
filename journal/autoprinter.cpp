#include "journal/autoprinter.h"

#include "base/texts.h"

#include <QDebug>
#include <QThread>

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
    // Receipts taken in while the switch was on wait, unasked, while it is off.
    if (m_receipts) {
        const std::optional<AutoPrints::Held> held = entries.settle(burstThreshold);
        if (!held) {
            qCritical() << "void AutoPrinter::step" << entries.lastError();
            emit alert(Texts::journalNotWritten(entries.lastError()));
            return;
        }
        if (held->count > 0 && !m_asking.exchange(true))
            emit burst(held->count, held->lastRowId);
        const std::optional<QList<AutoPrints::Entry>> receipts = entries.approvedReceipts();
        if (receipts)
            printEntries(journal, *receipts, AutoPrints::What::Receipt, print);
        else
            qCritical() << "void AutoPrinter::step" << entries.lastError();
    }
    if (m_slips) {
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
        // A fiscal receipt is recorded by its own task before its file exists; a slip has no
        // answer to wait for, so its entry is marked before the print: a crash between the two
        // costs a slip the cashier can print by hand, never a second one.
        if (what == AutoPrints::What::Slip && !entries.markSent(entry.id)) {
            qCritical() << "void AutoPrinter::printEntries" << entries.lastError();
            emit alert(Texts::journalNotWritten(entries.lastError()));
            return;
        }
        if (!print(*row, what)) {
            if (what == AutoPrints::What::Slip)
                entries.approveAgain(entry.id);
            m_failed[entry.id].start();
            sourcesDown << row->provider;
            continue;
        }
        m_failed.remove(entry.id);
        if (what == AutoPrints::What::Receipt)
            entries.markSent(entry.id);
    }
}

bool AutoPrinter::answer(JournalStore &journal, bool print, int lastRowId)
{
    AutoPrints entries = journal.autoPrints();
    const bool decided = entries.decide(print, lastRowId);
    if (!decided) {
        qCritical() << "bool AutoPrinter::answer" << entries.lastError();
        emit alert(Texts::journalNotWritten(entries.lastError()));
    }
    m_asking = false;
    return decided;
}
