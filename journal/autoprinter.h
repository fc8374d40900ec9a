#pragma once

#include "journal/autoprints.h"
#include "journal/journalstore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <atomic>
#include <functional>

// Prints what is due without the cashier, from the journal's own record of it, so that a crash
// or an outage neither loses a receipt nor prints one twice: an operation taken in while
// automatic printing was on is printed once, whenever that becomes possible; a receipt whose
// task was recorded is never printed again by this class (the register may have it); an answered
// receipt gets its automatic slip once. A burst of more than burstThreshold new operations is
// not printed until the cashier says so.
class AutoPrinter : public QObject
{
    Q_OBJECT
public:
    static constexpr int burstThreshold = 20;
    // A print that failed is tried again after this long (a source that is down, a full disk).
    static constexpr int defaultRetryMs = 10000;

    // Writes the task of one receipt or slip of a row; true when it was written. A slip's print
    // calls claim with its file's folder and name before it writes the file.
    using Claim = std::function<bool(const QString &folder, const QString &name)>;
    using PrintFunction
            = std::function<bool(const JournalStore::Row &, AutoPrints::What, const Claim &claim)>;

    explicit AutoPrinter(QObject *parent = nullptr);

    // The cashier's switches; any thread.
    void setEnabled(bool receipts, bool slips);
    bool receiptsEnabled() const { return m_receipts; }
    bool slipsEnabled() const { return m_slips; }
    void setRetryTime(int ms) { m_retryMs = ms; }

    // Settles the operations taken in since the last step and prints what is approved. Runs on
    // the thread that owns journal.
    void step(JournalStore &journal, const PrintFunction &print);
    // The cashier's answer about the burst of rows up to lastRowId; false when the journal did
    // not take it (the question comes again).
    bool answer(JournalStore &journal, bool print, int lastRowId);

signals:
    // More than burstThreshold operations wait for the cashier's word.
    void burst(int count, int lastRowId);
    void alert(const QString &text);

private:
    bool waitsForRetry(int entryId) const;
    // Slips a crash caught between claiming and writing their file: sent when the file is
    // there, to be printed again when it never was.
    void settleSending(AutoPrints &entries);
    void printEntries(JournalStore &journal, const QList<AutoPrints::Entry> &entries,
                      AutoPrints::What what, const PrintFunction &print);

    std::atomic_bool m_receipts {false};
    std::atomic_bool m_slips {false};
    std::atomic_bool m_asking {false};
    // The newest row of the last burst the cashier answered: a step that read the held entries
    // just before that answer was stored does not ask again.
    std::atomic_int m_answeredUpTo {0};
    int m_retryMs = defaultRetryMs;
    QHash<int, QElapsedTimer> m_failed; // entry id → since its print failed; stepping thread only
};
