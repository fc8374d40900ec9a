// The health line of the window, driven by the real surroundings: a FireBird server that stops
// and comes back (through a relay that is cut, as a stopped server or a cut network looks to
// the client), a register server that does not answer and then does, a shared folder and a
// settings file that are not what they should be.

#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "logcapture.h"
#include "registeremulator.h"
#include "sampledata.h"
#include "tcprelay.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "ui/healthline.h"
#include "ui/mainwindow.h"
#include "ui/statusline.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {
QLabel *part(MainWindow &w, const char *name)
{
    return w.findChild<QLabel *>(QString::fromLatin1(name));
}

QString state(MainWindow &w, const char *name)
{
    QLabel *label = part(w, name);
    return label ? label->property("health").toString() : QStringLiteral("missing");
}

// The window with the worker's waits made short.
std::unique_ptr<MainWindow> openWindow(int transferCycleMs = 500)
{
    auto w = std::make_unique<MainWindow>();
    w->setAskFunction([](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                         QMessageBox::StandardButtons buttons) {
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    w->workerThread()->stop(10000);
    w->workerThread()->setPauses({200, transferCycleMs});
    w->workerThread()->start();
    return w;
}
} // namespace

class TestHealthLine : public QObject
{
    Q_OBJECT
private slots:
    void transfersPartFollowsTheServer();
    void registerPartWarnsOfAnUnansweredReceipt();
    void folderAndSettingsParts_data();
    void folderAndSettingsParts();
    void fitsBesideTheCashierAndMessage_data();
    void fitsBesideTheCashierAndMessage();
    void databasePartNamesTheNewestCopy_data();
    void databasePartNamesTheNewestCopy();
    void laterMessageKeepsItsOwnTime();
    void tipsShowOutsideTextAsItIs();
};

void TestHealthLine::transfersPartFollowsTheServer()
{
    // The server runs as its own user: the database lives where that user may write.
    QTemporaryDir fbDir("/tmp/ostrel-health-XXXXXX");
    QVERIFY(fbDir.isValid());
    QVERIFY(QFile::setPermissions(fbDir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString dbPath = fbDir.path() + "/transfers.fdb";
    {
        TransferDbBuilder db("127.0.0.1", dbPath);
        QVERIFY2(db.create(),
                 qPrintable("FireBird server on 127.0.0.1 with the default SYSDBA "
                            "password: "
                            + db.lastError()));
    }
    TcpRelay relay("127.0.0.1", 3050);
    QVERIFY(relay.open());

    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString("127.0.0.1/%1").arg(relay.port())},
                         {"Base/pathDB", dbPath}});
    auto w = openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(state(*w, "healthTransfers"), QStringLiteral("ok"), 30000);
    QVERIFY(part(*w, "healthTransfers")->toolTip().startsWith("База переводов доступна"));

    relay.close();
    QTRY_COMPARE_WITH_TIMEOUT(state(*w, "healthTransfers"), QStringLiteral("failure"), 15000);
    const QString tip = part(*w, "healthTransfers")->toolTip();
    QVERIFY2(tip.startsWith("База переводов недоступна: "), qPrintable(tip));
    QVERIFY2(!tip.contains("vartenhol") && !tip.contains("masterkey"), qPrintable(tip));
    // The other parts do not depend on the server.
    QCOMPARE(state(*w, "healthFolder"), QStringLiteral("ok"));
    QCOMPARE(state(*w, "healthSettings"), QStringLiteral("ok"));

    QVERIFY(relay.open());
    QTRY_COMPARE_WITH_TIMEOUT(state(*w, "healthTransfers"), QStringLiteral("ok"), 30000);
    w->closeWithoutQuestion();
}

void TestHealthLine::registerPartWarnsOfAnUnansweredReceipt()
{
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    auto w = openWindow(60000);
    auto *line = w->findChild<HealthLine *>();
    QVERIFY(line);
    line->setAnswerWait(3000);
    QTRY_COMPARE(state(*w, "healthRegister"), QStringLiteral("ok"));
    QCOMPARE(part(*w, "healthRegister")->accessibleName(), QStringLiteral("ККМ"));

    // A Contact receipt needs no transfer database; the register server is not running.
    TransactionInfo r = SampleData::record(QStringLiteral("Contact"), 7001);
    r.command = SampleData::contactXml(7001);
    w->workerThread()->slotStoreTransactionOnDB(QVariant::fromValue(r));
    w->slotUpdateModel();
    w->findChild<QTableView *>(QStringLiteral("tv"))->selectRow(0);
    w->findChild<QAction *>(QStringLiteral("actionPrintFiskalCheck"))->trigger();

    QTRY_COMPARE(part(*w, "healthRegister")->accessibleName(), QStringLiteral("ККМ 1"));
    QCOMPARE(state(*w, "healthRegister"), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(state(*w, "healthRegister"), QStringLiteral("warning"), 15000);
    QVERIFY(part(*w, "healthRegister")->toolTip().contains("без ответа кассового сервера: 1"));

    RegisterEmulator::Options options;
    options.sharedFolder = world.shared();
    options.journalFolder = world.root() + "/register";
    options.shiftOpen = true;
    options.pollIntervalMs = 100;
    RegisterEmulator emulator(options);
    QVERIFY(emulator.start());
    QTRY_COMPARE_WITH_TIMEOUT(state(*w, "healthRegister"), QStringLiteral("ok"), 15000);
    QCOMPARE(part(*w, "healthRegister")->accessibleName(), QStringLiteral("ККМ"));
    QCOMPARE(emulator.lastFiskalDocId(), quint64(1));
    w->closeWithoutQuestion();
}

void TestHealthLine::folderAndSettingsParts_data()
{
    QTest::addColumn<QString>("sharedFolder"); // under the world's root; empty: the world's own
    QTest::addColumn<QString>("settings"); // "written", "missing" or "a folder"
    QTest::addColumn<QString>("folderState");
    QTest::addColumn<QString>("settingsState");

    QTest::newRow("all in order") << ""
                                  << "written"
                                  << "ok"
                                  << "ok";
    QTest::newRow("folder missing") << "gone"
                                    << "written"
                                    << "failure"
                                    << "ok";
    QTest::newRow("a file for a folder") << "plain.txt"
                                         << "written"
                                         << "failure"
                                         << "ok";
    QTest::newRow("no settings file") << ""
                                      << "missing"
                                      << "unknown"
                                      << "warning";
    QTest::newRow("settings unreadable") << ""
                                         << "a folder"
                                         << "unknown"
                                         << "failure";
}

void TestHealthLine::folderAndSettingsParts()
{
    QFETCH(QString, sharedFolder);
    QFETCH(QString, settings);
    QFETCH(QString, folderState);
    QFETCH(QString, settingsState);

    TestWorld world;
    const QString folder
            = sharedFolder.isEmpty() ? world.shared() : world.root() + "/" + sharedFolder;
    if (sharedFolder.endsWith(".txt")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (settings == "written")
        world.writeSettings({{"Base/path", folder},
                             {"Base/srvDB", QString()},
                             {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    if (settings == "a folder")
        QVERIFY(QDir().mkpath("unistream_converter.ini"));
    LogCapture log;
    auto w = openWindow(60000);
    QTRY_COMPARE(state(*w, "healthSettings"), settingsState);
    // Without the file's values the default folder is somewhere else; a file that cannot be
    // read stops every pass before the folder is looked at.
    if (settings == "written")
        QTRY_COMPARE(state(*w, "healthFolder"), folderState);
    else if (settings == "a folder")
        QCOMPARE(state(*w, "healthFolder"), folderState);
    const QString tip = part(*w, "healthSettings")->toolTip();
    QVERIFY2(tip.contains(QDir::current().absoluteFilePath("unistream_converter.ini")),
             qPrintable(tip));
    if (folderState == "failure") {
        QVERIFY(part(*w, "healthFolder")->toolTip().contains(folder));
        // Mended, it is seen at the next pass.
        QVERIFY(QFile::remove(folder) || !QFileInfo::exists(folder));
        QVERIFY(QDir().mkpath(folder));
        QTRY_COMPARE(state(*w, "healthFolder"), QStringLiteral("ok"));
        // The log tells of the fault once, however many passes saw it, and of its end.
        QCOMPARE(log.count(QtWarningMsg, "Общая папка не принимает задания: " + folder), 1);
        QTRY_COMPARE(log.count(QtInfoMsg, "Общая папка снова принимает задания: " + folder), 1);
    }
    w->closeWithoutQuestion();
}

void TestHealthLine::fitsBesideTheCashierAndMessage_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("waiting");
    QTest::newRow("the window's least") << 1000 << 9;
    QTest::newRow("a 1024 screen") << 1024 << 999;
}

void TestHealthLine::fitsBesideTheCashierAndMessage()
{
    QFETCH(int, width);
    QFETCH(int, waiting);
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()}});
    auto w = openWindow(60000);
    w->workerThread()->stop(10000); // nothing may paint over the case shown
    // What the worker reported before it stopped is delivered now, not over the case.
    QCoreApplication::sendPostedEvents();
    w->showNormal();
    w->resize(width, 600);
    w->showCashierName(QStringLiteral("Константинопольская-Щедрина Анастасия"));
    // Every part in its warning or failure colour, the register part with its widest number.
    DeskHealth worst;
    worst.transfersChecked = true;
    worst.transfersError = "Unable to complete network request to host";
    worst.waitingReceipts = waiting;
    worst.oldestWaiting = QDateTime::currentDateTimeUtc().addSecs(-7200);
    worst.folderChecked = true;
    worst.folderError = "нет права записи";
    worst.settingsChecked = true;
    worst.settingsError = "not a regular file";
    auto *line = w->findChild<HealthLine *>();
    line->showHealth(worst);
    QTRY_COMPARE(w->width(), width);
    // Laid out again for the new pictures: each shown whole.
    for (QLabel *label : line->findChildren<QLabel *>())
        QTRY_VERIFY2(label->width() >= label->sizeHint().width(),
                     qPrintable(label->accessibleName()));

    // Nothing of the status bar may lie beyond the window's edge.
    const auto placed = [&w](QWidget *widget) {
        return QRect(widget->mapTo(w.get(), QPoint(0, 0)), widget->size());
    };
    auto *cashier = w->findChild<QLabel *>(QStringLiteral("cashierLabel"));
    auto *message = w->findChild<QLabel *>(QStringLiteral("messageLabel"));
    QVERIFY(cashier->width() >= 300);
    QVERIFY(message->width() >= 600);
    QVERIFY2(w->rect().contains(placed(w->statusBar())),
             qPrintable(QString("a bar of %1 in a window of %2")
                                .arg(w->statusBar()->width())
                                .arg(width)));
    QVERIFY2(w->rect().contains(placed(line)),
             qPrintable(QString("line at %1, %2 wide").arg(placed(line).x()).arg(line->width())));
    QVERIFY(placed(line).left() >= placed(message).right());
    QCOMPARE(part(*w, "healthRegister")->accessibleName(), QString("ККМ %1").arg(waiting));
    QCOMPARE(state(*w, "healthRegister"), QStringLiteral("warning"));
}

void TestHealthLine::databasePartNamesTheNewestCopy_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("sound journal, its day's copy") << false;
    QTest::newRow("refused journal, no copy") << true;
}

void TestHealthLine::databasePartNamesTheNewestCopy()
{
    QFETCH(bool, refused);
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    if (refused)
        JournalStore::refuse("Журнал операций повреждён");
    auto w = openWindow();
    const QString folder = world.home() + "/Zovar/backups";
    // The transfer database cannot be reached: the part is red either way; its tool tip says
    // what the journal is.
    const auto shown = [&w] { return part(*w, "healthTransfers")->toolTip(); };
    QTRY_VERIFY_WITH_TIMEOUT(
            shown().contains(refused ? "Журнал операций повреждён" : "Последняя копия"), 20000);
    const QString tip = shown();
    w->workerThread()->stop(10000);
    JournalStore::refuse(QString());
    const QStringList copies = QDir(folder).entryList({"db_local-*.sqlite"}, QDir::Files);
    if (refused) {
        QCOMPARE(copies, QStringList());
        QVERIFY2(tip.endsWith("\n\nЖурнал операций повреждён, приём и печать остановлены:\n"
                              + world.home() + "/Zovar/db_local.sqlite\nКопий журнала ещё нет"),
                 qPrintable(tip));
        return;
    }
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().startsWith("db_local-" + QDate::currentDate().toString("yyyyMMdd")));
    QVERIFY2(tip.contains("\n\nЖурнал операций в порядке:\n" + world.home()
                          + "/Zovar/db_local.sqlite\nПоследняя копия: ")
                     && tip.endsWith("\n" + folder + "/" + copies.first()),
             qPrintable(tip));
}

void TestHealthLine::tipsShowOutsideTextAsItIs()
{
    // Error texts of the database client and the system, paths from the settings: outside text.
    const QString markup = "<img src=x width=900>";
    DeskHealth health;
    health.transfersChecked = true;
    health.transfersError = markup + " connection refused";
    health.folderChecked = true;
    health.folder = "/mnt/<b>shared</b>";
    health.folderError = markup;
    health.settingsChecked = true;
    health.settingsFile = "C:/Ostrel/ini & <i>";
    health.settingsError = markup;
    HealthLine line;
    line.showHealth(health);
    const QList<QPair<const char *, QString>> parts = {
            {"healthTransfers", "База переводов недоступна: " + health.transfersError},
            {"healthFolder",
             "Общая папка не принимает задания: " + markup + "\n" + health.folder},
            {"healthSettings", "Файл настроек не читается, работа остановлена: " + markup + "\n"
                     + health.settingsFile}};
    for (const auto &part : parts) {
        const QString tip = line.findChild<QLabel *>(QString::fromLatin1(part.first))->toolTip();
        // Read the way Qt reads a tool tip.
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QVERIFY2(shown.toPlainText().startsWith(part.second), qPrintable(tip));
    }
}

QTEST_MAIN(TestHealthLine)
void TestHealthLine::laterMessageKeepsItsOwnTime()
{
    // A receipt that was not sent, told just before the time of an earlier passing message ran
    // out, must stay for its own time.
    QStatusBar bar;
    StatusLine line(&bar);
    auto *label = bar.findChild<QLabel *>(QStringLiteral("messageLabel"));
    QVERIFY(label);
    QElapsedTimer clock;
    clock.start();
    line.showMessage(QStringLiteral("СКАН: 1 транзакций в БД"), 200);
    line.showMessage(QStringLiteral("Чек по переводу 1001 не отправлен на печать!"), 60000);
    // Well past the first message's time.
    QTRY_VERIFY(clock.elapsed() > 600);
    QCOMPARE(label->text(), QStringLiteral("Чек по переводу 1001 не отправлен на печать!"));
}

#include "tst_healthline.moc"
