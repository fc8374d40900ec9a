/*
 * Runs the worker with automatic printing on, in a fresh world for each run. It drops one Contact
 * file every interval and times each drop until its fiscal receipt task is seen. When answer
 * figures are wanted, the receipts are moved aside and returned one at a time. A short-lived
 * register emulator answers each one, and the time from its answer to the next slip task is taken.
 * With hangingDatabase, the settings point the transfer database at a SilentServer. The drops then
 * wait until the worker has connected, and every figure and problem carries the "hang-" prefix.
 * Each set of latencies is kept as its 50th and 99th percentiles.
 */
#include "latencyphase.h"

#include "benchclock.h"
#include "demodata.h"
#include "journal/qunistreamdb.h"
#include "registeremulator.h"
#include "silentserver.h"
#include "taskwatcher.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace {
// The worker's first cycle (an attach to the transfer database, a scan) is over by then.
constexpr int settleMs = 2000;
// The longest wait for the silent server's first connection, for all receipts, and for each slip.
constexpr int taskWaitMs = 60000;

// The Contact reference a fiscal receipt's task names; 0 for another task.
qint64 receiptReference(const TaskWatcher::Task &task)
{
    // Built once. The number after the title is the reference. A task without the title, such as a
    // slip, gives 0, which no drop uses because drop references start at 7000000.
    static const QRegularExpression title(QStringLiteral("КАССОВЫЙ ЧЕК № (\\d+)"));
    const QRegularExpressionMatch match = title.match(QString::fromUtf8(task.content));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

void addPercentiles(ResultTable &table, const QString &key, const QList<double> &latencies)
{
    // Two samples per call, named key plus "50" and key plus "99", e.g. "hang-drop50".
    table.addSample(key + QStringLiteral("50"), ResultTable::percentile(latencies, 50));
    table.addSample(key + QStringLiteral("99"), ResultTable::percentile(latencies, 99));
}
} // namespace

LatencyPhase::LatencyPhase(BenchContext &context, bool hangingDatabase)
    : m_context(context)
    , m_hanging(hangingDatabase)
{ }

bool LatencyPhase::run(int run, bool dropFigures, bool answerFigures)
{
    const BenchOptions &options = m_context.options;
    const QString prefix = m_hanging ? QStringLiteral("hang-") : QString();
    const BenchWorld world = m_context.world(prefix + QStringLiteral("latency-%1").arg(run));
    // The folder where the receipts wait during the answer part.
    const QString held = world.root() + QStringLiteral("/held");
    if (!world.make() || !QDir().mkpath(held)) {
        m_context.problems
                << QStringLiteral("%1drop/answer: cannot make %2").arg(prefix, world.root());
        return false;
    }
    world.enter();
    SilentServer server;
    if (m_hanging) {
        if (!server.listen()) {
            m_context.problems << QStringLiteral("hang: cannot listen on 127.0.0.1");
            return false;
        }
        // Each connection the server accepts is let go after options.hangMs.
        server.holdFor(options.hangMs);
        // A copy of the context carries the silent server's address and a database path in the
        // world, so the shared context is left unchanged.
        BenchContext hanging = m_context;
        hanging.transferServer = QStringLiteral("127.0.0.1/%1").arg(server.port());
        hanging.transferDb = world.root() + QStringLiteral("/transfers.fdb");
        world.writeSettings(hanging.settings(world, 0, true, true));
    } else {
        // Nothing new in the transfer database: the worker polls it as at any desk.
        world.writeSettings(m_context.settings(world, m_context.transfersInDb, true, true));
    }
    // Every attach fails at once from then on, so that the worker can be stopped.
    const auto endHang = [&server] { server.shutDown(); };
    // Enough drops for the answers as well: with 20 drops and 50 answers wanted, 50 files are
    // dropped, since each answer needs a receipt of its own.
    const int drops = qMax(options.drops, answerFigures ? options.answers : 0);

    TaskWatcher tasks(world.shared());
    tasks.start();
    QUnistreamDB worker;
    worker.setAutoPrint(true, true);
    int bursts = 0;
    // The cashier says yes to a burst, should drops pile up.
    QObject::connect(&worker, &QUnistreamDB::sigBurst, &tasks, [&](int, int lastRowId) {
        ++bursts;
        worker.answerBurst(true, lastRowId);
    });
    const double sessionStart = BenchClock::nowMs();
    worker.start();
    BenchClock::pause(settleMs);
    if (m_hanging
        && !BenchClock::waitUntil([&server] { return server.accepted() > 0; }, taskWaitMs)) {
        m_context.problems << QStringLiteral("hang: the worker never reached the silent server");
        endHang();
        return false;
    }

    // One file every interval, on a fixed schedule whatever the worker does.
    QList<qint64> references;
    QList<double> droppedAt;
    const double firstDrop = BenchClock::nowMs();
    for (int i = 0; i < drops; ++i) {
        // Each drop is due at firstDrop plus i intervals, not at the last drop plus one, so one
        // late drop does not push back the rest. With a 500 ms interval, the fourth drop is due
        // 1500 ms after the first.
        const double due = firstDrop + double(i) * options.intervalMs;
        BenchClock::waitUntil([due] { return BenchClock::nowMs() >= due; },
                              options.intervalMs + 1000);
        const qint64 reference = 7000000 + i;
        if (!DemoData::writeContactFile(world.shared(), DemoData::contactOperation(reference))) {
            m_context.problems
                    << QStringLiteral("%1drop: a Contact file cannot be written").arg(prefix);
            endHang();
            return false;
        }
        droppedAt << BenchClock::nowMs();
        references << reference;
    }
    QHash<qint64, TaskWatcher::Task> receipts;
    // Only the first task seen for each reference is kept. The wait ends once at least drops
    // distinct references have a receipt.
    const auto allReceipts = [&] {
        for (const TaskWatcher::Task &task : tasks.tasks()) {
            const qint64 reference = receiptReference(task);
            if (reference && !receipts.contains(reference))
                receipts.insert(reference, task);
        }
        return receipts.size() >= drops;
    };
    if (!BenchClock::waitUntil(allReceipts, taskWaitMs)) {
        m_context.problems << QStringLiteral("%1drop: %2 of %3 receipts came (%4)")
                                      .arg(prefix)
                                      .arg(receipts.size())
                                      .arg(drops)
                                      .arg(m_context.log.lastCritical());
        endHang();
        return false;
    }
    if (dropFigures) {
        QList<double> latencies;
        for (int i = 0; i < drops; ++i)
            latencies << receipts.value(references.at(i)).seenMs - droppedAt.at(i);
        addPercentiles(m_context.table, prefix + QStringLiteral("drop"), latencies);
    }
    if (bursts > 0)
        m_context.notes << QStringLiteral("%1drop run %2: %3 bursts answered yes")
                                   .arg(prefix)
                                   .arg(run)
                                   .arg(bursts);
    // The poll period of a database that answers, not of one that hangs.
    const auto finish = [&] {
        endHang();
        // The server is shut first, by endHang, so that no held attach keeps the worker's stop
        // waiting.
        worker.stop(10000);
        if (!m_hanging)
            m_context.notePollIntervals(sessionStart, BenchClock::nowMs());
        return true;
    };
    if (!answerFigures)
        return finish();

    // The receipts wait aside, so that each emulator sees only the one it is to answer.
    for (const TaskWatcher::Task &task : qAsConst(receipts))
        QFile::rename(world.shared() + QLatin1Char('/') + task.name,
                      held + QLatin1Char('/') + task.name);
    RegisterEmulator::Options registerOptions;
    registerOptions.sharedFolder = world.shared();
    registerOptions.journalFolder = world.root() + QStringLiteral("/register");
    registerOptions.shiftOpen = true;
    registerOptions.pollIntervalMs = 3600 * 1000;
    QList<double> latencies;
    // Tasks seen so far are skipped, so the slip search looks only at tasks that come after the
    // receipts.
    int looked = tasks.tasks().size();
    const double firstAnswer = BenchClock::nowMs();
    for (int i = 0; i < options.answers; ++i) {
        const double due = firstAnswer + double(i) * options.intervalMs;
        BenchClock::waitUntil([due] { return BenchClock::nowMs() >= due; },
                              options.intervalMs + 1000);
        // The i-th answer goes to the i-th drop's receipt, moved back into the shared folder once
        // it is due.
        const QString name = receipts.value(references.at(i)).name;
        QFile::rename(held + QLatin1Char('/') + name, world.shared() + QLatin1Char('/') + name);
        // A value of -1 means no answer was written; refusal keeps the emulator's reason if it
        // refused the task.
        double answeredAt = -1.0;
        QString refusal;
        {
            // The register prints the receipt and answers it at once; it is gone before the slip
            // comes, so the slip stays to be seen.
            RegisterEmulator emulator(registerOptions);
            QObject::connect(&emulator, &RegisterEmulator::answerWritten,
                             [&answeredAt] { answeredAt = BenchClock::nowMs(); });
            QObject::connect(
                    &emulator, &RegisterEmulator::taskRefused,
                    [&refusal](const QString &, const QString &reason) { refusal = reason; });
            emulator.start();
        }
        if (answeredAt < 0) {
            m_context.problems << QStringLiteral(
                                          "%1answer: the register emulator did not answer %2 %3")
                                          .arg(prefix, name, refusal);
            endHang();
            return false;
        }
        TaskWatcher::Task slip;
        const auto slipSeen = [&] {
            // The loop resumes at looked across calls. A slip that is found is stepped past, so
            // the next answer's search starts after it.
            for (; looked < tasks.tasks().size(); ++looked) {
                if (TaskWatcher::isSlip(tasks.tasks().at(looked))) {
                    slip = tasks.tasks().at(looked++);
                    return true;
                }
            }
            return false;
        };
        if (!BenchClock::waitUntil(slipSeen, taskWaitMs)) {
            m_context.problems << QStringLiteral("%1answer: no slip came for %2 (%3)")
                                          .arg(prefix, name, m_context.log.lastCritical());
            endHang();
            return false;
        }
        // The slip file is removed after it is timed, so the shared folder holds no slips when the
        // next answer is made.
        latencies << slip.seenMs - answeredAt;
        QFile::remove(world.shared() + QLatin1Char('/') + slip.name);
    }
    addPercentiles(m_context.table, prefix + QStringLiteral("answer"), latencies);
    return finish();
}
