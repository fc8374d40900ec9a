/*
 * Fills a journal of a given row count once per phase, then times the program's own calls on it.
 * make creates and enters the size's world and writes its settings. The fill happens only the
 * first time a size is seen, and m_made remembers it. run then takes the answer passes, the start
 * check, the day's copy, a timed list refresh with searches and totals, and idle CPU. Each figure
 * is a sample in the context's table, named by a prefix followed by key. A failed step adds to
 * context.problems; a failed answer measure ends the run before the window is made.
 */
#include "journalphase.h"

#include "benchclock.h"
#include "demodata.h"
#include "journal/journalbackups.h"
#include "journal/journalcheck.h"
#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "journalfiller.h"
#include "processstats.h"
#include "providers/qcontactprovider.h"
#include "registeremulator.h"
#include "ui/mainwindow.h"

#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {
// The window's first list, its worker's first cycle and the journal's pages are in by then.
constexpr int settleMs = 2000;
// Sample records the big journal repeats.
constexpr int sampleTransfers = 100;

// Milliseconds with sub-millisecond precision, taken from nanoseconds: 1500000 ns gives 1.5.
double msOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

JournalPhase::JournalPhase(BenchContext &context)
    : m_context(context)
{ }

// The world is entered and its settings written on every call, even for a size already filled, so
// each run starts from the same settings. A size goes into m_made only after a successful fill, so
// a failed fill is tried again by the next run of that size.
bool JournalPhase::make(const BenchWorld &world, int rows)
{
    if (!world.make()) {
        m_context.problems << QStringLiteral("journal: cannot make %1").arg(world.root());
        return false;
    }
    world.enter();
    world.writeSettings(m_context.settings(world, m_context.transfersInDb, true, true));
    if (m_made.contains(rows))
        return true;
    m_context.say(QStringLiteral("making a journal of %1 rows").arg(rows));
    SettingsStore settings;
    QString reason;
    // At most sampleTransfers records are taken, fewer when the context's database holds fewer: 40
    // transfers in it gives 40 records. fill then repeats them in turn until rows rows are in.
    const QList<TransactionInfo> records = JournalFiller::sampleRecords(
            settings.snapshot(), qMin(sampleTransfers, m_context.transfersInDb), &reason);
    // An empty sample list fails here without calling fill; reason already holds why sampleRecords
    // could make none.
    if (records.isEmpty() || !JournalFiller::fill(records, rows, &reason)) {
        m_context.problems << QStringLiteral("journal of %1 rows: %2").arg(rows).arg(reason);
        return false;
    }
    m_made.insert(rows);
    return true;
}

bool JournalPhase::run(int run, int rows, const QString &key)
{
    // The world's name carries only the row count, so every run of one size shares one folder and
    // one filled journal.
    const BenchWorld world = m_context.world(QStringLiteral("journal-%1").arg(rows));
    if (!make(world, rows))
        return false;
    if (m_context.options.wants(QStringLiteral("journal"))) {
        if (!measureAnswers(run, world, key))
            return false;
        measureCheckAndCopy(run, key);
    }
    // Called whatever the options want; it checks for "journal" and "idle" itself.
    measureWindow(key);
    return true;
}

bool JournalPhase::measureAnswers(int run, const BenchWorld &world, const QString &key)
{
    // Not started: its calls run here, on its own connection, as the worker makes them.
    QUnistreamDB journal;
    // Automatic printing of receipts and slips is off, so the only receipt task is the one
    // printSaleCheck makes below.
    journal.setAutoPrint(false, false);
    int rowId = 0;
    QObject::connect(&journal, &QUnistreamDB::sigNewTransactionPrint,
                     [&rowId](int id) { rowId = id; });
    // run is added so that each run stores a Contact operation with its own reference: run 3 gives
    // 8000003.
    const qint64 reference = 8000000 + run;
    if (!DemoData::writeContactFile(world.shared(), DemoData::contactOperation(reference))) {
        m_context.problems << QStringLiteral("journal: a Contact file cannot be written");
        return false;
    }
    journal.contactProvider()->scan();
    // rowId stays 0 when the scan emitted no new-transaction signal, that is, when no row was
    // stored for the file.
    if (rowId == 0) {
        m_context.problems << QStringLiteral("journal: the Contact operation was not stored (%1)")
                                      .arg(m_context.log.lastCritical());
        return false;
    }
    // A receipt waiting for its answer.
    journal.printSaleCheck(qulonglong(rowId), qulonglong(reference), true,
                           QStringLiteral("Contact"));
    // Exactly one print-*.txt task must be waiting, because the answer file looked for below is
    // named after it.
    const QStringList waiting
            = QDir(world.shared()).entryList({QStringLiteral("print-*.txt")}, QDir::Files);
    if (waiting.size() != 1) {
        m_context.problems << QStringLiteral("journal: %1 receipt tasks instead of one (%2)")
                                      .arg(waiting.size())
                                      .arg(m_context.log.lastCritical());
        return false;
    }
    // This first pass is left out of the figures; the timed "pass" figure is a second pass while
    // the receipt is still unanswered.
    journal.scanAnswers();
    QElapsedTimer timer;
    timer.start();
    journal.scanAnswers();
    m_context.table.addSample(QStringLiteral("pass-") + key, msOf(timer));

    RegisterEmulator::Options registerOptions;
    registerOptions.sharedFolder = world.shared();
    registerOptions.journalFolder = world.root() + QStringLiteral("/register");
    registerOptions.shiftOpen = true;
    // One hour, in milliseconds. The emulator lives only in the block below and is destroyed when
    // the block ends, and its answer file must exist by then.
    registerOptions.pollIntervalMs = 3600 * 1000;
    {
        RegisterEmulator emulator(registerOptions);
        emulator.start();
    }
    const QString answer
            = world.shared() + QLatin1Char('/') + waiting.first() + QStringLiteral(".answer");
    if (!QFile::exists(answer)) {
        m_context.problems << QStringLiteral("journal: the register emulator did not answer");
        return false;
    }
    timer.start();
    journal.scanAnswers();
    const double took = msOf(timer);
    // The timed pass must take the answer file away; if the file is still there, the pass did not
    // consume the answer.
    if (QFile::exists(answer)) {
        m_context.problems << QStringLiteral("journal: the answer was not taken (%1)")
                                      .arg(m_context.log.lastCritical());
        return false;
    }
    m_context.table.addSample(QStringLiteral("answer1-") + key, took);
    return true;
}

void JournalPhase::measureCheckAndCopy(int run, const QString &key)
{
    // As at the start, with nobody else on the journal.
    QElapsedTimer timer;
    timer.start();
    const JournalCheck::Verdict verdict = JournalCheck::run(JournalStore::journalFile());
    const double checked = msOf(timer);
    // Neither figure is kept unless the check is sound and leaves nothing unchecked; otherwise the
    // copy is not timed at all.
    if (!verdict.isSound() || !verdict.unchecked.isEmpty()) {
        m_context.problems << QStringLiteral("journal: the check found %1%2")
                                      .arg(verdict.detail, verdict.unchecked);
        return;
    }
    m_context.table.addSample(QStringLiteral("check-") + key, checked);
    // The day's copy, as the worker writes it between two passes.
    QString error;
    timer.start();
    const std::optional<JournalBackups::Copy> copy
            = JournalBackups(JournalStore::journalFile())
                      .write(QDateTime::currentDateTime().addDays(run), QString(), &error);
    const double copied = msOf(timer);
    if (!copy) {
        m_context.problems << QStringLiteral("journal: the copy was not written: %1").arg(error);
        return;
    }
    // The copy is deleted once it is timed, so that later runs in the same world do not find it.
    QFile::remove(copy->path);
    m_context.table.addSample(QStringLiteral("copy-") + key, copied);
}

void JournalPhase::measureWindow(const QString &key)
{
    MainWindow window;
    // Every question the window asks is answered No, so that no dialog waits for a user during the
    // measures.
    window.setAskFunction([](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                             QMessageBox::StandardButtons) { return QMessageBox::No; });
    BenchClock::pause(settleMs);
    if (m_context.options.wants(QStringLiteral("journal"))) {
        QElapsedTimer timer;
        timer.start();
        window.slotUpdateModel();
        m_context.table.addSample(QStringLiteral("refresh-") + key, msOf(timer));
        measureSearch(window, key);
    }
    if (m_context.options.wants(QStringLiteral("idle"))) {
        const double cpuBefore = ProcessStats::cpuSeconds();
        const double from = BenchClock::nowMs();
        BenchClock::pause(m_context.options.idleSeconds * 1000);
        const double to = BenchClock::nowMs();
        const double cpu = ProcessStats::cpuSeconds() - cpuBefore;
        // CPU share in percent of the wall time paused: 0.3 s of CPU over a 30 s pause gives 1.0.
        m_context.table.addSample(QStringLiteral("idle-") + key,
                                  cpu / ((to - from) / 1000.0) * 100.0);
        m_context.notePollIntervals(from, to);
    }
}

void JournalPhase::measureSearch(MainWindow &window, const QString &key)
{
    // The widgets are looked up by object name; if any one is missing, no search or totals figure
    // is taken.
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("searchField"));
    auto *find = window.findChild<QPushButton *>(QStringLiteral("searchButton"));
    auto *clear = window.findChild<QPushButton *>(QStringLiteral("clearSearchButton"));
    auto *totals = window.findChild<QPushButton *>(QStringLiteral("totalsButton"));
    auto *table = window.findChild<QTableView *>(QStringLiteral("tv"));
    if (!field || !find || !clear || !totals || !table) {
        m_context.problems << QStringLiteral("journal: the search bar is missing");
        return;
    }
    // From the click to the list filled with what was found (or the totals shown).
    const auto timed = [&](QPushButton *button, const QString &figure) {
        QElapsedTimer timer;
        timer.start();
        button->click();
        m_context.table.addSample(figure + key, msOf(timer));
    };
    // A part of a name of the sample records, in another case; a transfer number in the middle.
    field->setText(QStringLiteral("ПЕТРОВ"));
    timed(find, QStringLiteral("search-name-"));
    if (table->model()->rowCount() == 0)
        m_context.problems << QStringLiteral("journal: the name search found nothing");
    const int rows = m_context.options.smallJournal;
    // The number searched is half of the small journal's row count, whatever the size of the
    // journal in use: 1000 gives "500".
    field->setText(QString::number(rows / 2));
    timed(find, QStringLiteral("search-number-"));
    if (table->model()->rowCount() == 0)
        m_context.problems << QStringLiteral("journal: the number search found nothing");
    clear->click();
    // The totals of the last week of the journal's five years.
    auto *from = window.findChild<QDateEdit *>(QStringLiteral("searchFrom"));
    // Without a searchFrom field, the totals cover whatever date range the window already holds.
    if (from)
        from->setDate(QDate::currentDate().addDays(-7));
    timed(totals, QStringLiteral("totals-"));
}
