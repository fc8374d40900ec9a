/*
 * Runs a benchmark: declares the result rows, builds a transfer database when a chosen phase needs
 * one, runs the chosen phases once per run, then prints the table to stdout and notes, problems
 * and total time to stderr. run() owns the temporary folders and one BenchContext shared by every
 * phase. makeTransferDb fills the context's transfer fields, and runOnce skips the database phases
 * when transferDb is still empty. The exit code is 1 whenever any phase or the database build
 * recorded a problem in the context.
 */
#include "bench.h"

#include "benchclock.h"
#include "benchcontext.h"
#include "benchlog.h"
#include "catchupphase.h"
#include "demodata.h"
#include "journalphase.h"
#include "latencyphase.h"
#include "resulttable.h"
#include "splitanswerphase.h"
#include "stallphase.h"
#include "transferdbbuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Transfers are added to the database in transactions of this many.
constexpr int transferBatch = 1000;

// Seconds since fromMs, to one decimal: fromMs 1000 and a clock at 3470 give "2.5 s".
QString elapsedText(double fromMs)
{
    return QStringLiteral("%1 s").arg((BenchClock::nowMs() - fromMs) / 1000.0, 0, 'f', 1);
}
} // namespace

Bench::Bench(const BenchOptions &options)
    : m_options(options)
{ }

// Declares every row with its name, description, unit and target before any sample exists; samples
// are later matched by these names, such as the poll-min row that run() fills.
void Bench::addRows(ResultTable &table) const
{
    const BenchOptions &o = m_options;
    // Only the p99 rows get this target; the p50 rows get an empty one.
    const QString p99 = QStringLiteral("p99 <= 100");
    table.addRow(QStringLiteral("catchup"),
                 QStringLiteral("catch-up, %1 transfers from resume point 0").arg(o.transfers),
                 QStringLiteral("transfers/s"), QStringLiteral(">= 5000"));
    table.addRow(QStringLiteral("commits"),
                 QStringLiteral("single-row INSERT+COMMIT, same disk (WAL, FULL)"),
                 QStringLiteral("commits/s"), QStringLiteral("reference for the catch-up"));
    table.addRow(QStringLiteral("rss"), QStringLiteral("peak RSS during catch-up"),
                 QStringLiteral("MiB"), QStringLiteral("<= 60 MB"));
    // Each pair gives two rows, such as "drop50" and "drop99".
    for (const auto &latency :
         {qMakePair(QStringLiteral("drop"), QStringLiteral("Contact drop → fiscal task")),
          qMakePair(QStringLiteral("answer"), QStringLiteral("answer → slip task"))}) {
        for (const QString &p : {QStringLiteral("50"), QStringLiteral("99")})
            table.addRow(latency.first + p, QStringLiteral("%1, p%2").arg(latency.second, p),
                         QStringLiteral("ms"), p == QLatin1String("99") ? p99 : QString());
    }
    for (const QString &p : {QStringLiteral("50"), QStringLiteral("99")})
        table.addRow(QStringLiteral("split-answer") + p,
                     QStringLiteral("answer → fiscal mark stored, tasks split by cashier, p%1")
                             .arg(p),
                     QStringLiteral("ms"), p == QLatin1String("99") ? p99 : QString());
    for (const auto &latency :
         {qMakePair(QStringLiteral("hang-drop"), QStringLiteral("Contact drop → fiscal task")),
          qMakePair(QStringLiteral("hang-answer"), QStringLiteral("answer → slip task"))}) {
        for (const QString &p : {QStringLiteral("50"), QStringLiteral("99")})
            table.addRow(
                    latency.first + p,
                    QStringLiteral("%1, transfer database hanging, p%2").arg(latency.second, p),
                    QStringLiteral("ms"), p == QLatin1String("99") ? p99 : QString());
    }
    // The small and big journal sizes come from the options; only the big rows carry targets,
    // except for idle, where both do.
    const QList<QPair<QString, int>> journals
            = {{QStringLiteral("small"), o.smallJournal}, {QStringLiteral("big"), o.bigJournal}};
    for (const auto &j : journals)
        table.addRow(QStringLiteral("idle-") + j.first,
                     QStringLiteral("idle CPU, window + worker, %1-row journal").arg(j.second),
                     QStringLiteral("% of a core"),
                     j.first == QLatin1String("small") ? QStringLiteral("<= 0.1")
                                                       : QStringLiteral("<= 0.2"));
    for (const auto &j : journals) {
        const bool big = j.first == QLatin1String("big");
        table.addRow(QStringLiteral("pass-") + j.first,
                     QStringLiteral("answer pass, nothing to read, %1 rows").arg(j.second),
                     QStringLiteral("ms"), big ? QStringLiteral("<= 1") : QString());
        table.addRow(QStringLiteral("answer1-") + j.first,
                     QStringLiteral("answer pass, one answer, %1 rows").arg(j.second),
                     QStringLiteral("ms"), big ? QStringLiteral("<= 20") : QString());
        table.addRow(QStringLiteral("check-") + j.first,
                     QStringLiteral("journal check at start (quick_check), %1 rows").arg(j.second),
                     QStringLiteral("ms"), QString());
        table.addRow(
                QStringLiteral("copy-") + j.first,
                QStringLiteral("day's copy of the journal (VACUUM INTO), %1 rows").arg(j.second),
                QStringLiteral("ms"), QString());
        table.addRow(QStringLiteral("refresh-") + j.first,
                     QStringLiteral("list refresh (slotUpdateModel), %1 rows").arg(j.second),
                     QStringLiteral("ms"), big ? QStringLiteral("<= 20") : QString());
        table.addRow(QStringLiteral("search-name-") + j.first,
                     QStringLiteral("search, part of a name, %1 rows").arg(j.second),
                     QStringLiteral("ms"), big ? QStringLiteral("<= 200") : QString());
        table.addRow(QStringLiteral("search-number-") + j.first,
                     QStringLiteral("search, transfer number, %1 rows").arg(j.second),
                     QStringLiteral("ms"), big ? QStringLiteral("<= 200") : QString());
        table.addRow(QStringLiteral("totals-") + j.first,
                     QStringLiteral("totals of a week, %1 rows").arg(j.second),
                     QStringLiteral("ms"), big ? QStringLiteral("<= 200") : QString());
    }
    table.addRow(QStringLiteral("stall"),
                 QStringLiteral("longest GUI stall, transfer database unreachable"),
                 QStringLiteral("ms"), QStringLiteral("<= 50"));
    for (const QString &which :
         {QStringLiteral("min"), QStringLiteral("median"), QStringLiteral("max")})
        table.addRow(QStringLiteral("poll-") + which,
                     QStringLiteral("FireBird poll period, %1").arg(which), QStringLiteral("ms"),
                     QStringLiteral("steady 5000"));
}

// Builds the database in transactions of transferBatch; 2500 transfers make batches 1–1000,
// 1001–2000 and 2001–2500.
bool Bench::makeTransferDb(BenchContext &context, const QString &path) const
{
    const double from = BenchClock::nowMs();
    context.say(QStringLiteral("making a transfer database of %1 transfers on %2")
                        .arg(m_options.transfers)
                        .arg(m_options.server));
    TransferDbBuilder builder(m_options.server, path);
    bool made = builder.create() && DemoData::addReferenceData(builder);
    // The loop ends at the first failed batch, because made is part of its condition.
    for (int first = 1; made && first <= m_options.transfers; first += transferBatch) {
        QList<TransferDbBuilder::Transfer> batch;
        for (int id = first; id < first + transferBatch && id <= m_options.transfers; ++id)
            batch << DemoData::transfer(id);
        made = builder.addTransfers(batch);
    }
    // On failure the context's transfer fields stay empty, so runOnce later skips every phase that
    // needs the database, and the problem makes the exit code 1.
    if (!made) {
        context.problems << QStringLiteral("transfer database on %1 (the FireBird server with "
                                           "the SYSDBA password of the tests): %2")
                                    .arg(m_options.server, builder.lastError());
        return false;
    }
    builder.close();
    context.transferServer = m_options.server;
    context.transferDb = path;
    context.transfersInDb = m_options.transfers;
    context.say(QStringLiteral("transfer database made in %1").arg(elapsedText(from)));
    return true;
}

void Bench::runOnce(BenchContext &context, JournalPhase &journals, int run) const
{
    const BenchOptions &o = m_options;
    const bool withDb = !context.transferDb.isEmpty();
    // Wraps each measurement in a start line and an end line with the elapsed time; a failed
    // measurement is only reported, and the following steps still run.
    const auto step = [&context, run](const QString &what, const std::function<bool()> &measure) {
        const double from = BenchClock::nowMs();
        context.say(QStringLiteral("run %1: %2").arg(run).arg(what));
        const bool done = measure();
        context.say(QStringLiteral("run %1: %2 %3 in %4")
                            .arg(run)
                            .arg(what, done ? QStringLiteral("done") : QStringLiteral("failed"),
                                 elapsedText(from)));
    };
    // Made even without a database, because the single-row commits below run without one.
    CatchUpPhase catchUp(context);
    if (o.wants(QStringLiteral("catchup")) && withDb)
        step(QStringLiteral("catch-up"), [&] { return catchUp.runCatchUp(run); });
    if (o.wants(QStringLiteral("commits")))
        step(QStringLiteral("single-row commits"), [&] { return catchUp.runCommits(run); });
    const bool drops = o.wants(QStringLiteral("drop"));
    const bool answers = o.wants(QStringLiteral("answer"));
    // One phase measures drops, answers or both, depending on which of the two were asked for.
    if ((drops || answers) && withDb) {
        LatencyPhase latency(context);
        step(QStringLiteral("drops and answers"), [&] { return latency.run(run, drops, answers); });
    }
    if (o.wants(QStringLiteral("split")) && withDb) {
        SplitAnswerPhase split(context);
        step(QStringLiteral("answers in the cashiers' folders"), [&] { return split.run(run); });
    }
    // Journal and idle share one phase, run for the small and then the big journal; the
    // JournalPhase is built in run() and passed in, so the same object serves every run.
    if ((o.wants(QStringLiteral("journal")) || o.wants(QStringLiteral("idle"))) && withDb) {
        for (const auto &j : {qMakePair(QStringLiteral("small"), o.smallJournal),
                              qMakePair(QStringLiteral("big"), o.bigJournal)}) {
            step(QStringLiteral("%1-row journal").arg(j.second),
                 [&] { return journals.run(run, j.second, j.first); });
        }
    }
    // Runs without the withDb check; the phase is built with true and measures both drops and
    // answers.
    if (o.wants(QStringLiteral("hang"))) {
        LatencyPhase hanging(context, true);
        step(QStringLiteral("drops and answers, transfer database hanging"),
             [&] { return hanging.run(run, true, true); });
    }
    if (o.wants(QStringLiteral("stall")))
        step(QStringLiteral("GUI stall"), [&] { return StallPhase(context).run(run); });
}

int Bench::run()
{
    const double started = BenchClock::nowMs();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/ostrel-bench-XXXXXX"));
    // The FireBird server runs as its own user: the transfer database lives where that user may
    // write, whatever TMPDIR says.
    QTemporaryDir fbFolder(QStringLiteral("/tmp/ostrel-bench-fb-XXXXXX"));
    // Nothing runs unless both folders exist.
    if (!root.isValid() || !fbFolder.isValid()) {
        QTextStream(stderr) << "Cannot make a temporary folder" << Qt::endl;
        return 1;
    }
    // Only the work folder can be kept; the database folder is always removed.
    root.setAutoRemove(!m_options.keep);
    // Opens the database folder to other users, so the server's own user can write the file there.
    QFile::setPermissions(fbFolder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::WriteOther
                                  | QFileDevice::ExeOther);
    // Saved so the current folder can be set back once all runs are over, before anything is
    // printed.
    const QString originalCwd = QDir::currentPath();
    int code = 0;
    {
        ResultTable table;
        addRows(table);
        BenchLog log(root.path() + QStringLiteral("/ostrel.log"));
        BenchContext context {m_options, table, log, root.path()};
        // Only these phases use the transfer database; hang, stall and commits do not need it.
        const bool needsDb = m_options.wants(QStringLiteral("catchup"))
                || m_options.wants(QStringLiteral("drop"))
                || m_options.wants(QStringLiteral("answer"))
                || m_options.wants(QStringLiteral("split"))
                || m_options.wants(QStringLiteral("journal"))
                || m_options.wants(QStringLiteral("idle"));
        if (needsDb)
            makeTransferDb(context, fbFolder.path() + QStringLiteral("/transfers.fdb"));
        JournalPhase journals(context);
        for (int run = 1; run <= m_options.runs; ++run) {
            runOnce(context, journals, run);
        }
        QDir::setCurrent(originalCwd);
        // Sorted, then split into min, median and max; intervals 5020, 4990, 5000 give 4990, 5000
        // and 5020.
        if (!context.pollIntervals.isEmpty()) {
            QList<double> sorted = context.pollIntervals;
            std::sort(sorted.begin(), sorted.end());
            table.addSample(QStringLiteral("poll-min"), sorted.first());
            table.addSample(QStringLiteral("poll-median"), ResultTable::median(sorted));
            table.addSample(QStringLiteral("poll-max"), sorted.last());
        }
        // The table is printed into a string first and written to stdout as UTF-8 bytes, which
        // keeps the non-ASCII row texts such as the arrows intact.
        QString printed;
        QTextStream out(&printed);
        table.print(out);
        out.flush();
        const QByteArray bytes = printed.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        QTextStream err(stderr);
        for (const QString &note : qAsConst(context.notes))
            err << "note: " << note << Qt::endl;
        for (const QString &problem : qAsConst(context.problems))
            err << "not measured: " << problem << Qt::endl;
        // Critical lines in the program's log are reported but do not change the exit code.
        if (log.criticalLines() > 0)
            err << log.criticalLines() << " critical lines in the program's log" << Qt::endl;
        err << "whole benchmark: " << elapsedText(started) << Qt::endl;
        if (m_options.keep)
            err << "work folder and log kept in " << root.path() << Qt::endl;
        // Any recorded problem, even from a single phase, makes the exit code 1; notes do not.
        code = context.problems.isEmpty() ? 0 : 1;
    }
    return code;
}
