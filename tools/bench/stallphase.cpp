/*
 * Measures how long the GUI thread stops while the window prints the receipt of a Unistream row
 * whose transfer database server takes connections and never answers. The run writes settings
 * pointing at that silent server, puts one unprinted row in the journal, opens the window and
 * starts a 10 ms precise timer whose longest gap between ticks is the figure. Each tick also gives
 * the server the current time, and the server is guarded by the stall limit. The print is queued
 * on the event loop so that ticks keep being measured around it. Afterwards every attach is made
 * to fail, the server is shut down and the window destroyed, in that order.
 */
#include "stallphase.h"

#include "benchclock.h"
#include "journal/journalstore.h"
#include "silentserver.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QDate>
#include <QTimer>

#include <memory>

namespace {
constexpr int tickMs = 10;
// Before the print, and after it, the ticks show the window's ordinary gaps.
constexpr int quietMs = 1000;
} // namespace

StallPhase::StallPhase(BenchContext &context)
    : m_context(context)
{ }

bool StallPhase::run(int run)
{
    const BenchWorld world = m_context.world(QStringLiteral("stall-%1").arg(run));
    if (!world.make()) {
        m_context.problems << QStringLiteral("stall: cannot make %1").arg(world.root());
        return false;
    }
    world.enter();
    SilentServer server;
    if (!server.listen()) {
        m_context.problems << QStringLiteral("stall: cannot listen on 127.0.0.1");
        return false;
    }
    BenchContext unreachable = m_context;
    // Host and port joined as host/port, so the transfer database attaches reach the silent
    // server.
    unreachable.transferServer = QStringLiteral("127.0.0.1/%1").arg(server.port());
    unreachable.transferDb = world.root() + QStringLiteral("/transfers.fdb");
    world.writeSettings(unreachable.settings(world, 0, false, false));
    {
        // A transfer taken in earlier, its receipt not printed yet.
        JournalStore journal;
        TransactionInfo record;
        record.provider = QStringLiteral("Unistream");
        record.tr_id = 1;
        record.summa = 1515.0;
        record.fio_from_to = QStringLiteral("Иванов Иван Иванович -> Петров Пётр Петрович");
        record.alter_control = QStringLiteral("1234567890");
        // The journal is closed when this block ends, before the window is made; the reported
        // reason is the first entry of failures(), empty when there is none.
        if (!journal.open() || !journal.insert(record, QDate::currentDate())) {
            m_context.problems << QStringLiteral("stall: the journal row cannot be written: %1")
                                          .arg(journal.failures().value(0).reason);
            return false;
        }
    }

    // The print goes through the worker, which may be waiting on its own attach already.
    const int acceptedBefore = server.accepted();
    auto window = std::make_unique<MainWindow>();
    // Answers No to every question the window asks, so no message box waits for a click.
    window->setAskFunction([](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                              QMessageBox::StandardButtons) { return QMessageBox::No; });
    BenchClock::pause(quietMs);

    double last = BenchClock::nowMs();
    double longest = 0.0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMs);
    // longest ends as the largest gap between consecutive ticks, or between the start time and the
    // first tick; e.g. ticks at 1000 and 1480 ms give 480.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = BenchClock::nowMs();
        longest = qMax(longest, now - last);
        last = now;
        server.tick(now);
    });
    // The server's time starts from the same moment as the tick gaps.
    server.tick(last);
    server.guard(m_context.options.stallLimitMs);
    tick.start();
    BenchClock::pause(quietMs);

    // The cashier's "print the fiscal receipt" on the selected row.
    QAction *print = window->findChild<QAction *>(QStringLiteral("actionPrintFiskalCheck"));
    bool printed = false;
    // Queued with zero delay on the window, so the print starts during the wait below while the
    // timer keeps ticking.
    QTimer::singleShot(0, window.get(), [&] {
        // When the action is not found or is disabled, the slot is called directly, so a print is
        // attempted either way.
        if (print && print->isEnabled())
            print->trigger();
        else
            window->on_actionPrintFiskalCheck_triggered();
        printed = true;
    });
    // E.g. a limit of 5000 ms allows 45000 ms for the print to return.
    const bool returned = BenchClock::waitUntil([&printed] { return printed; },
                                                3 * m_context.options.stallLimitMs + 30000);
    BenchClock::pause(quietMs);
    tick.stop();
    // Read before guard(0), which would change what the guard reports.
    const bool atBound = server.guardFired();
    const bool reached = server.accepted() > acceptedBefore;
    // Every attach fails from now on, the worker's too, so that the window can stop it.
    server.guard(0);
    server.shutDown();
    window.reset();
    if (!returned) {
        m_context.problems << QStringLiteral("stall: the print never returned");
        return false;
    }
    // A server that was never reached is only noted; the figure is still recorded.
    if (!reached)
        m_context.notes << QStringLiteral("stall run %1: neither the print nor the worker "
                                          "reached the transfer database server")
                                   .arg(run);
    m_context.table.addSample(QStringLiteral("stall"), longest, atBound);
    return true;
}
