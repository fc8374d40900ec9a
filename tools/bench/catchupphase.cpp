/*
 * Measures one run of the catch-up and one run of the disk's commit rate, each in its own world
 * folder, adding a sample to the context's table or a reason to its problems.
 */
#include "catchupphase.h"

#include "benchclock.h"
#include "commitprobe.h"
#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "processstats.h"

#include <QDir>

#include <atomic>

CatchUpPhase::CatchUpPhase(BenchContext &context)
    : m_context(context)
{ }

bool CatchUpPhase::runCatchUp(int run)
{
    const BenchWorld world = m_context.world(QStringLiteral("catchup-%1").arg(run));
    if (!world.make()) {
        m_context.problems << QStringLiteral("catch-up: cannot make %1").arg(world.root());
        return false;
    }
    world.enter();
    world.writeSettings(m_context.settings(world, 0, false, false));
    const int wanted = m_context.transfersInDb;
    // The peak is reset before the worker starts, so the peak read afterwards belongs to this run;
    // when the reset fails, no peak is recorded.
    const bool rssReset = ProcessStats::resetPeakRss();

    // These are atomics because the slot below runs on the worker thread while this thread reads
    // them.
    std::atomic<int> stored {0};
    std::atomic<double> lastStoredMs {0.0};
    double startedMs = 0.0;
    {
        QUnistreamDB worker;
        worker.setAutoPrint(false, false);
        // Counted on the worker thread, as each row is committed.
        QObject::connect(&worker, &QUnistreamDB::sigNewTransactionPrint, [&](int) {
            lastStoredMs.store(BenchClock::nowMs());
            stored.fetch_add(1);
        });
        startedMs = BenchClock::nowMs();
        worker.start();
        // Given up only when the journal stops growing for half a minute.
        int seen = -1;
        // The loop continues while the journal is short and has grown since the last look; a 30 s
        // wait with no new row leaves seen equal to stored and ends the loop.
        while (stored.load() < wanted && seen != stored.load()) {
            seen = stored.load();
            BenchClock::waitUntil([&] { return stored.load() >= wanted || stored.load() != seen; },
                                  30000);
        }
        // The worker is stopped inside the block, so it is gone before the counts are judged.
        worker.stop(30000);
    }
    if (stored.load() < wanted) {
        m_context.problems << QStringLiteral("catch-up: the journal took %1 of %2 transfers (%3)")
                                      .arg(stored.load())
                                      .arg(wanted)
                                      .arg(m_context.log.lastCritical());
        return false;
    }
    // Time runs from the worker's start to the last commit: 10000 transfers whose last row lands
    // 25 s after the start give 400 transfers per second.
    const double seconds = (lastStoredMs.load() - startedMs) / 1000.0;
    m_context.table.addSample(QStringLiteral("catchup"), wanted / seconds);
    const qint64 peak = ProcessStats::peakRssKiB();
    // The peak comes in KiB and is recorded in MiB.
    if (peak > 0 && rssReset)
        m_context.table.addSample(QStringLiteral("rss"), peak / 1024.0);
    else
        m_context.problems << QStringLiteral("peak RSS: /proc/self/clear_refs or VmHWM not usable");
    return true;
}

bool CatchUpPhase::runCommits(int run)
{
    // Uses the same folder name as this run's catch-up, so the probe writes to the same disk area.
    const BenchWorld world = m_context.world(QStringLiteral("catchup-%1").arg(run));
    if (!world.make()) {
        m_context.problems << QStringLiteral("commits: cannot make %1").arg(world.root());
        return false;
    }
    world.enter();
    QDir().mkpath(JournalStore::journalFolder());
    QString reason;
    // Beside the journal, on the same disk.
    const std::optional<double> rate = CommitProbe::rate(
            JournalStore::journalFolder() + QStringLiteral("/commit-probe.sqlite"),
            m_context.options.commits, &reason);
    if (!rate) {
        m_context.problems << QStringLiteral("commits: %1").arg(reason);
        return false;
    }
    m_context.table.addSample(QStringLiteral("commits"), *rate);
    return true;
}
