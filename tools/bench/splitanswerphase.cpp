/*
 * Measures, for transfers fed one at a time into a database of the run's own, the time from the
 * register emulator writing its answer to the worker storing the fiscal mark in the journal. A run
 * makes its world, that database with reference data, one shared folder per cashier and settings
 * with split cashiers, then starts the emulator and the worker. Each transfer waits for its answer
 * and then its stored mark before the next one is added. The i-th answer and the i-th mark are
 * paired by position. The 50th and 99th percentiles are recorded only when no transfer failed.
 */
#include "splitanswerphase.h"

#include "benchclock.h"
#include "demodata.h"
#include "journal/qunistreamdb.h"
#include "registeremulator.h"
#include "transferdbbuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Pause after the worker starts and before the first transfer's due time is fixed.
constexpr int settleMs = 2000;
// Limit of each wait, for an answer and for a stored mark; running past either ends the run with a
// problem.
constexpr int waitMs = 60000;
} // namespace

SplitAnswerPhase::SplitAnswerPhase(BenchContext &context)
    : m_context(context)
{ }

bool SplitAnswerPhase::run(int run)
{
    const BenchOptions &options = m_context.options;
    const BenchWorld world = m_context.world(QStringLiteral("split-%1").arg(run));
    if (!world.make()) {
        m_context.problems << QStringLiteral("split: cannot make %1").arg(world.root());
        return false;
    }
    world.enter();
    // A database of its own beside the shared one, whose transfers the other phases count.
    BenchContext split = m_context;
    // Placed beside the shared database's file; e.g. run 3 gives split-3.fdb in that file's
    // folder.
    split.transferDb = QFileInfo(m_context.transferDb).absolutePath()
            + QStringLiteral("/split-%1.fdb").arg(run);
    TransferDbBuilder transfers(split.transferServer, split.transferDb);
    if (!transfers.create() || !DemoData::addReferenceData(transfers)) {
        m_context.problems
                << QStringLiteral("split: transfer database: %1").arg(transfers.lastError());
        return false;
    }
    // Folders 1 to cashierCount() in the shared folder, matching the cashier numbers transfer()
    // gives (1 + id % 3); a folder that is there already is left as it is.
    for (int cashier = 1; cashier <= DemoData::cashierCount(); ++cashier)
        QDir(world.shared()).mkdir(QString::number(cashier));
    QList<QPair<QString, QVariant>> settings = split.settings(world, 0, true, false);
    settings << qMakePair(QStringLiteral("Base/splitKassir"), QVariant(true));
    world.writeSettings(settings);

    RegisterEmulator::Options registerOptions;
    registerOptions.sharedFolder = world.shared();
    registerOptions.journalFolder = world.root() + QStringLiteral("/register");
    registerOptions.shiftOpen = true;
    registerOptions.pollIntervalMs = 3600 * 1000; // change notices only
    RegisterEmulator emulator(registerOptions);
    QList<double> answeredAt;
    QObject::connect(&emulator, &RegisterEmulator::answerWritten,
                     [&answeredAt] { answeredAt << BenchClock::nowMs(); });
    QString refusal;
    QObject::connect(&emulator, &RegisterEmulator::taskRefused,
                     [&refusal](const QString &, const QString &reason) { refusal = reason; });
    if (!emulator.start()) {
        m_context.problems << QStringLiteral("split: the register emulator did not start");
        return false;
    }

    QUnistreamDB worker;
    // Each transfer is seen soon, so that one answer is measured at a time; the folders are
    // looked at as at any desk.
    QUnistreamDB::Pauses pauses;
    pauses.transferCycle = 200;
    worker.setPauses(pauses);
    worker.setAutoPrint(true, false);
    // storedAt is appended on the worker's thread and read on this one, so both sides take this
    // lock.
    QMutex storedLock;
    QList<double> storedAt;
    // Heard on the worker's thread, the moment the journal has the mark.
    QObject::connect(
            &worker, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, &emulator,
            [&] {
                const double now = BenchClock::nowMs();
                QMutexLocker lock(&storedLock);
                storedAt << now;
            },
            Qt::DirectConnection);
    const auto storedCount = [&] {
        QMutexLocker lock(&storedLock);
        return int(storedAt.size());
    };
    worker.start();
    BenchClock::pause(settleMs);

    QList<double> latencies;
    const double first = BenchClock::nowMs();
    bool done = true;
    for (int i = 0; i < options.answers && done; ++i) {
        // Due times are fixed from the start, not from the last answer: with an interval of 1000
        // ms transfer 3 (i = 2) is due at first + 2000, or at once if the earlier ones took
        // longer.
        const double due = first + double(i) * options.intervalMs;
        BenchClock::waitUntil([due] { return BenchClock::nowMs() >= due; },
                              options.intervalMs + 1000);
        // Ids start at 1; through DemoData the id decides the transfer's cashier, people and
        // amount.
        if (!transfers.addTransfer(DemoData::transfer(i + 1))) {
            m_context.problems << QStringLiteral("split: a transfer cannot be added: %1")
                                          .arg(transfers.lastError());
            done = false;
        } else if (!BenchClock::waitUntil([&] { return answeredAt.size() > i; }, waitMs)) {
            m_context.problems << QStringLiteral("split: no answer for transfer %1 (%2 %3)")
                                          .arg(i + 1)
                                          .arg(refusal, m_context.log.lastCritical());
            done = false;
        } else if (!BenchClock::waitUntil([&] { return storedCount() > i; }, waitMs)) {
            m_context.problems
                    << QStringLiteral("split: the mark of transfer %1 was not stored").arg(i + 1);
            done = false;
        } else {
            QMutexLocker lock(&storedLock);
            // Latency of transfer i+1; e.g. an answer at 5000.0 ms and its mark at 5012.5 ms give
            // 12.5 ms.
            latencies << storedAt.at(i) - answeredAt.at(i);
        }
    }
    // Stopped after success and failure alike, before the early return.
    worker.stop(10000);
    if (!done)
        return false;
    // Reached only when every transfer in the loop was answered and stored.
    m_context.table.addSample(QStringLiteral("split-answer50"),
                              ResultTable::percentile(latencies, 50));
    m_context.table.addSample(QStringLiteral("split-answer99"),
                              ResultTable::percentile(latencies, 99));
    return true;
}
