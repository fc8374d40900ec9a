/*
 * Drives MainWindow through its actions and slots in a TestWorld whose settings prepare() writes.
 * It checks which print-*.txt task files reach the shared folder, what the journal records as read
 * through JournalReader, and what the window shows. Questions go through the window's ask
 * function: Cashier replaces it with a fixed answer and keeps each title and text, while
 * EnterOnNextBox and timer lambdas answer real QMessageBox windows by polling the top-level
 * widgets. Rows enter the journal through the worker's store slot called on the test thread, and
 * many checks wait with QTRY macros because tasks are written off the window's thread. Other cases
 * cover alerts, the about text, how outside text is shown, and a verified update download from
 * TestHttpServer.
 */
#include "base/texts.h"
#include "filesizelimit.h"
#include "journal/fiscaltasks.h"
#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "logcapture.h"
#include "sampledata.h"
#include "settings/xsettings.h"
#include "testhttpserver.h"
#include "testworld.h"
#include "ui/alertbar.h"
#include "ui/mainwindow.h"
#include "ui/questionbox.h"
#include "update/downloadmanagerhttp.h"
#include "update/updatechecker.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
struct Question
{
    QString title;
    QString text;
};

// Answers every question of the window with a fixed answer and remembers what was asked.
class Cashier
{
public:
    // The button given back whenever a question offers it; otherwise Ok is returned, which suits
    // boxes with a single button.
    QMessageBox::StandardButton answer = QMessageBox::No;
    QList<Question> asked;

    // The returned function captures this, so the Cashier must outlive every question the window
    // asks. For example, answer No on a box that offers only Ok records the question and returns
    // Ok.
    MainWindow::AskFunction function()
    {
        return [this](QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                      QMessageBox::StandardButtons buttons) {
            asked.append({title, text});
            return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
        };
    }
};

// Finds an action by object name; returns nullptr when no action has that name.
QAction *action(MainWindow &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

// The journal list is the table view named tv.
QTableView *view(MainWindow &w)
{
    return w.findChild<QTableView *>(QStringLiteral("tv"));
}

// Task files sorted by name. reportsWriteTasks takes this order as the order of writing.
QStringList tasks(const TestWorld &world)
{
    return QDir(world.shared()).entryList({QStringLiteral("print-*.txt")}, QDir::Files, QDir::Name);
}

// Gives an empty array when the file cannot be opened, so a missing task reads like an empty one.
QByteArray content(const TestWorld &world, const QString &name)
{
    QFile f(world.shared() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The defaults point tasks at the shared folder, leave the transfer-database server empty and name
// a journal database path that does not exist. Extra entries are appended after them, so a key
// repeated in extra comes later in the list handed to writeSettings.
void prepare(TestWorld &world, const QList<QPair<QString, QVariant>> &extra = {})
{
    QList<QPair<QString, QVariant>> values
            = {{QStringLiteral("Base/path"), QVariant(world.shared())},
               {QStringLiteral("Base/srvDB"), QVariant(QString())},
               {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/missing.fdb")}};
    values += extra;
    world.writeSettings(values);
}

// Stores one sample record with the given reference, its command replaced by matching sample XML.
// The worker's store slot runs directly on the test thread.
void addContactRow(MainWindow &w, int reference)
{
    TransactionInfo r = SampleData::record(QStringLiteral("Contact"), quint64(reference));
    r.command = SampleData::contactXml(reference);
    w.workerThread()->slotStoreTransactionOnDB(QVariant::fromValue(r));
}

// Opens a fresh JournalReader for each query.
QVariant journalValue(const QString &sql)
{
    return JournalReader().value(sql);
}

// Counts auto_prints rows in one state; callers pass only fixed state names into the SQL text.
int autoPrints(const QString &state)
{
    return journalValue(
                   QStringLiteral("SELECT count(*) FROM auto_prints WHERE state='%1'").arg(state))
            .toInt();
}

// Contact files in the folder before the start: one pass takes them all.
bool leaveContactFiles(const TestWorld &world, int count)
{
    // References run from 701 to 700 + count. The loop returns false at the first file that fails,
    // leaving the earlier files written.
    for (int i = 1; i <= count; ++i) {
        if (!SampleData::writeWhole(world.shared() + QStringLiteral("/contact-%1.xml").arg(i),
                                    SampleData::contactXml(700 + i).toUtf8()))
            return false;
    }
    return true;
}

// Presses Enter in the next message box that opens, as a cashier in a hurry would, and keeps
// what the box showed.
class EnterOnNextBox : public QObject
{
public:
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool pressed = false;

    // Polls every 20 ms because the box's exec() blocks the caller in a nested event loop that
    // still runs this timer, so the object must exist before the action that opens the box. The
    // last visible box found is used, and the timer stops so the same box is not pressed twice.
    // Return then answers with whatever button the box has as its default.
    EnterOnNextBox()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QMessageBox *box = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && qobject_cast<QMessageBox *>(widget))
                    box = qobject_cast<QMessageBox *>(widget);
            }
            if (!box)
                return;
            m_timer.stop();
            text = box->text();
            defaultButton = box->standardButton(box->defaultButton());
            pressed = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void formAsBuilt();
    void closeAsksFirst();
    void autoPrintOffOnlyRefreshes();
    void burstOfRowsIsOneRefresh();
    void printDoesNotWaitForTransferDatabase();
    void autoPrintByTheWorkerOnce();
    void burstAsksOnce_data();
    void burstAsksOnce();
    void burstLeftOpenByStopAskedAgain_data();
    void burstLeftOpenByStopAskedAgain();
    void settingsRefusedWhileAutoPrinting_data();
    void settingsRefusedWhileAutoPrinting();
    void splitKassirDisablesReports();
    void reportsWriteTasks();
    void aboutNamesVersionAndFiles();
    void unsentReportIsAnAlert_data();
    void unsentReportIsAnAlert();
    void unreadableSettingsAreAnAlert();
    void statusMessageClearedAfterTwoSeconds();
    void alertStaysUntilAcknowledged();
    void outsideTextIsShownAsItIs();
    void questionShowsItsTextAsItIs_data();
    void questionShowsItsTextAsItIs();
    void listShowsNewestHundred();
    void rowColours();
    void selectionKeptOnRefresh();
    void printsRowOutsideList();
    void awaitingRowAsksBeforeReprint_data();
    void awaitingRowAsksBeforeReprint();
    void heldRowAsksBeforePrint_data();
    void heldRowAsksBeforePrint();
    void emptyListSaysSo();
    void unsentPrintSaysSo();
    void noJournalNoCrash();
    void rowShowsEveryFiscalDocument();
    void enterAnswersNo_data();
    void enterAnswersNo();
    void verifiedUpdate_data();
    void verifiedUpdate();
};

// Checks the window as constructed, before any row exists: title, minimum size, action texts,
// shortcuts and icons, and the table's selection rules and hidden columns.
void TestMainWindow::formAsBuilt()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tellovan:Marvesta"));
    QCOMPARE(w.minimumSize(), QSize(1000, 500));
    QCOMPARE(action(w, "action_XReport")->text(), QStringLiteral("Х-отчет"));
    QCOMPARE(action(w, "action_ZReport")->text(), QStringLiteral("Z-отчет"));
    QCOMPARE(action(w, "actionSettings")->shortcut(), QKeySequence(QStringLiteral("F9")));
    QCOMPARE(action(w, "action_update_model")->shortcut(), QKeySequence(QStringLiteral("F5")));
    QCOMPARE(action(w, "actionAutoCheck")->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    QVERIFY(action(w, "actionAutoCheck")->isCheckable());
    QVERIFY(action(w, "action_autoSlipCheck")->isCheckable());
    QVERIFY(!action(w, "actionPrintFiskalCheck")->isCheckable());
    // Each listed action must have an icon that renders at 48 pixels.
    for (const char *name :
         {"actionSettings", "action_XReport", "action_ZReport", "action_update_model",
          "actionAutoCheck", "actionCopyPrint", "actionPrintFiskalCheck", "actionPrintReturnCheck",
          "action_NewSession", "action_printOnCheckPrinter", "action_autoSlipCheck"})
        QVERIFY2(!action(w, name)->icon().pixmap(48).isNull(), name);
    QVERIFY(!w.windowIcon().pixmap(48).isNull());
    auto *tv = view(w);
    QCOMPARE(tv->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(tv->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(tv->alternatingRowColors());
    // Columns 0, 7, 8 and 9 stay in the model but are hidden from the cashier.
    for (int column : {0, 7, 8, 9})
        QVERIFY(tv->isColumnHidden(column));
    QCOMPARE(tv->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("№ Чека"));
    QCOMPARE(tv->model()->headerData(11, Qt::Horizontal).toString(), QStringLiteral("Фиск. номер"));
    QCOMPARE(tv->model()->rowCount(), 0);
    QVERIFY(!tv->currentIndex().isValid());
}

// Declining the close question keeps the window and the worker running; accepting it stops the
// worker.
void TestMainWindow::closeAsksFirst()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    cashier.answer = QMessageBox::No;
    QVERIFY(!w.close());
    QCOMPARE(cashier.asked.size(), 1);
    QCOMPARE(cashier.asked.at(0).title, QStringLiteral("Закрытие программы"));
    QCOMPARE(cashier.asked.at(0).text, QStringLiteral("Вы дейстительно хотите закрыть программу?"));
    QVERIFY(w.workerThread()->isRunning());

    // Pauses far longer than the window waits: only a stop that ends the sleep in progress lets
    // the window close; otherwise the process would end here.
    QVERIFY(w.workerThread()->stop(10000));
    // 600000 ms is ten minutes for each pause.
    w.workerThread()->setPauses({600000, 600000});
    w.workerThread()->start();
    cashier.answer = QMessageBox::Yes;
    QVERIFY(w.close());
    QVERIFY(!w.workerThread()->isRunning());
}

// Fifty rows stored back to back must reach the view as a few model resets. Up to three resets are
// allowed for refreshes that land between the stores.
void TestMainWindow::burstOfRowsIsOneRefresh()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    auto *model = view(w)->model();
    QSignalSpy refreshed(model, &QAbstractItemModel::modelReset);
    for (int i = 1; i <= 50; ++i)
        addContactRow(w, i);
    QTRY_COMPARE(model->rowCount(), 50);
    // Fifty changes in a burst are shown together, not read fifty times.
    QVERIFY2(refreshed.size() <= 3, qPrintable(QString::number(refreshed.size())));
}

// A transfer-database server that accepts and stays silent must not hold the window. The copy
// request returns at once, and only after the server goes away does the worker report the copy as
// unsent.
void TestMainWindow::printDoesNotWaitForTransferDatabase()
{
    TestWorld world;
    // A transfer-database server that takes the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Keeps each accepted socket so its connection stays open until the test deletes it.
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (silent.hasPendingConnections())
            held << silent.nextPendingConnection();
    });
    // The transfer database is addressed as host/port, plus a database path.
    prepare(world,
            {{QStringLiteral("Base/srvDB"),
              QStringLiteral("127.0.0.1/%1").arg(silent.serverPort())},
             {QStringLiteral("Base/pathDB"), QStringLiteral("/nowhere/transfers.fdb")}});
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    w.workerThread()->slotStoreTransactionOnDB(
            QVariant::fromValue(SampleData::record(QStringLiteral("Unistream"), 1001)));
    w.slotUpdateModel();
    view(w)->selectRow(0);
    // A copy needs the transfer: asking for it returns at once, the worker waits for the server.
    action(w, "actionCopyPrint")->trigger();
    // Waiting here spins the window's event loop. A connection arriving proves the worker reached
    // the server while the window stayed responsive.
    QTRY_VERIFY(!held.isEmpty());
    QVERIFY(w.isVisible());
    // The server lets go: the copy is reported as not sent.
    silent.close();
    // Deleting the held sockets drops the connections the worker is waiting on.
    qDeleteAll(held);
    auto *label = w.findChild<QLabel *>(QStringLiteral("messageLabel"));
    // The long timeout leaves room for the worker's own attempt to end.
    QTRY_COMPARE_WITH_TIMEOUT(
            label->text(), QStringLiteral("Чек по переводу 1001 не отправлен на печать!"), 20000);
    QCOMPARE(tasks(world), QStringList());
}

// With auto-print off, a new row only appears in the list: no task file is written and no question
// is asked.
void TestMainWindow::autoPrintOffOnlyRefreshes()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    addContactRow(w, 501);
    QTRY_COMPARE(view(w)->model()->rowCount(), 1);
    QCOMPARE(tasks(world), QStringList());
    QVERIFY(cashier.asked.isEmpty());
}

// With Slip/autoCheck set, the action starts checked. The worker prints each new row once, marks
// it sent in auto_prints and stores the task file's name on the transaction.
void TestMainWindow::autoPrintByTheWorkerOnce()
{
    TestWorld world;
    prepare(world, {{QStringLiteral("Slip/autoCheck"), QVariant(true)}});
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    QVERIFY(action(w, "actionAutoCheck")->isChecked());
    addContactRow(w, 1);
    QTRY_COMPARE(tasks(world).size(), 1);
    QTRY_COMPARE(
            journalValue(QStringLiteral("SELECT state FROM auto_prints WHERE row_id=1")).toString(),
            QStringLiteral("sent"));
    QCOMPARE(journalValue(QStringLiteral("SELECT fiskal_check_fname FROM transactions WHERE id=1"))
                     .toString(),
             tasks(world).first());
    // Switched off, a new row is only listed: nothing records it for printing.
    action(w, "actionAutoCheck")->trigger();
    addContactRow(w, 2);
    // Checked at once rather than with QTRY: the row's absence is read right after the store.
    QCOMPARE(
            journalValue(QStringLiteral("SELECT count(*) FROM auto_prints WHERE row_id=2")).toInt(),
            0);
    QCOMPARE(tasks(world).size(), 1);
    QVERIFY(cashier.asked.isEmpty());
}

void TestMainWindow::burstAsksOnce_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("state");
    QTest::newRow("Yes prints them") << int(QMessageBox::Yes) << QStringLiteral("sent");
    QTest::newRow("No declines them") << int(QMessageBox::No) << QStringLiteral("declined");
}

// Twenty-one operation files present at start arrive in one pass and bring a single question
// naming their count. The answer decides the whole burst.
void TestMainWindow::burstAsksOnce()
{
    QFETCH(int, answer);
    QFETCH(QString, state);
    TestWorld world;
    prepare(world, {{QStringLiteral("Slip/autoCheck"), QVariant(true)}});
    QVERIFY(leaveContactFiles(world, 21));
    Cashier cashier;
    cashier.answer = QMessageBox::StandardButton(answer);
    MainWindow w;
    w.setAskFunction(cashier.function());
    // The question comes from the start-up pass, so the wait uses a long timeout.
    QTRY_COMPARE_WITH_TIMEOUT(cashier.asked.size(), 1, 20000);
    QCOMPARE(cashier.asked.at(0).title, QStringLiteral("Автоматическая печать"));
    QVERIFY2(cashier.asked.at(0).text.startsWith(QStringLiteral("Получено новых операций: 21.")),
             qPrintable(cashier.asked.at(0).text));
    QTRY_COMPARE_WITH_TIMEOUT(autoPrints(state), 21, 20000);
    QCOMPARE(tasks(world).size(), state == QLatin1String("sent") ? 21 : 0);
    // A later operation alone prints at once; declined ones stay unprinted, and no new question.
    addContactRow(w, 900);
    // After Yes, the 21 tasks plus the new one make 22; after No, the new one alone makes 1.
    QTRY_COMPARE(tasks(world).size(), state == QLatin1String("sent") ? 22 : 1);
    QCOMPARE(cashier.asked.size(), 1);
}

void TestMainWindow::burstLeftOpenByStopAskedAgain_data()
{
    QTest::addColumn<QString>("stop");
    QTest::newRow("stop asked by the system") << QStringLiteral("signal");
    QTest::newRow("window closed") << QStringLiteral("close");
    QTest::newRow("logoff: the question closed before the window") << QStringLiteral("logoff");
}

// A stop that arrives while the burst question is open must leave all 21 rows held rather than
// declined, log one warning, and ask again at the next start. The ask function opens the real box
// and schedules the stop to run inside that box's event loop.
void TestMainWindow::burstLeftOpenByStopAskedAgain()
{
    QFETCH(QString, stop);
    TestWorld world;
    prepare(world, {{QStringLiteral("Slip/autoCheck"), QVariant(true)}});
    QVERIFY(leaveContactFiles(world, 21));
    LogCapture log;
    {
        MainWindow w;
        int burstAsked = 0;
        w.setAskFunction([&](QWidget *parent, QMessageBox::Icon icon, const QString &title,
                             const QString &text, QMessageBox::StandardButtons buttons) {
            // Any question other than the burst one, such as the close question, is answered Yes
            // without a box.
            if (title != QStringLiteral("Автоматическая печать"))
                return QMessageBox::Yes; // closing the program
            ++burstAsked;
            // The stop arrives while the real box waits for the cashier.
            QTimer::singleShot(0, &w, [&w, stop] {
                // QPointer clears itself if a close deletes the box, so the later checks never
                // touch a deleted widget.
                const QPointer<QWidget> box = QApplication::activeModalWidget();
                // A session that ends closes the modal box before the window.
                if (stop == QLatin1String("logoff") && box)
                    box->close();
                if (stop == QLatin1String("signal"))
                    w.closeWithoutQuestion();
                else
                    w.close();
                // The program's end then closes what is left open; here no event loop of the
                // application ends it.
                if (box)
                    box->close();
            });
            // Blocks in the real modal box until the scheduled stop closes it.
            return QuestionBox::ask(parent, icon, title, text, buttons);
        });
        QTRY_COMPARE_WITH_TIMEOUT(burstAsked, 1, 20000);
        QTRY_VERIFY(w.isHidden());
        QVERIFY(!w.workerThread()->isRunning());
    }
    QCOMPARE(autoPrints(QStringLiteral("held")), 21);
    QCOMPARE(autoPrints(QStringLiteral("declined")), 0);
    QCOMPARE(tasks(world).size(), 0);
    // Exactly one warning about the question left unanswered.
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("остался без ответа")), 1);

    // The next start asks again, and the cashier's word decides.
    Cashier cashier;
    cashier.answer = QMessageBox::Yes;
    // A second window over the same journal and folder finds the 21 held rows and asks again.
    MainWindow again;
    again.setAskFunction(cashier.function());
    QTRY_COMPARE_WITH_TIMEOUT(cashier.asked.size(), 1, 20000);
    QVERIFY2(cashier.asked.at(0).text.startsWith(QStringLiteral("Получено новых операций: 21.")),
             qPrintable(cashier.asked.at(0).text));
    QTRY_COMPARE_WITH_TIMEOUT(autoPrints(QStringLiteral("sent")), 21, 20000);
    QCOMPARE(tasks(world).size(), 21);
}

void TestMainWindow::settingsRefusedWhileAutoPrinting_data()
{
    QTest::addColumn<bool>("fromSetting");
    QTest::newRow("switched on by the cashier") << false;
    QTest::newRow("on from the setting at start") << true;
}

// Settings must be refused while auto-print is on, however it was switched on. When it came from
// the setting at start, the action stays enabled, so the slot is called directly to show that it
// refuses on its own.
void TestMainWindow::settingsRefusedWhileAutoPrinting()
{
    QFETCH(bool, fromSetting);
    TestWorld world;
    prepare(world, {{QStringLiteral("Slip/autoCheck"), QVariant(fromSetting)}});
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    if (!fromSetting) {
        action(w, "actionAutoCheck")->trigger();
        QVERIFY(!action(w, "actionSettings")->isEnabled());
        QVERIFY(!action(w, "actionPrintFiskalCheck")->isEnabled());
    } else {
        QVERIFY(action(w, "actionSettings")->isEnabled());
    }
    w.on_actionSettings_triggered();
    QCOMPARE(cashier.asked.size(), 1);
    QCOMPARE(cashier.asked.at(0).title, QStringLiteral("Настройки"));
    QVERIFY(w.settingsWindow()->isHidden());

    action(w, "actionAutoCheck")->trigger(); // off again
    QVERIFY(action(w, "actionSettings")->isEnabled());
    w.on_actionSettings_triggered();
    QVERIFY(w.settingsWindow()->isVisible());
    QCOMPARE(cashier.asked.size(), 1);
    w.settingsWindow()->hide();
}

void TestMainWindow::splitKassirDisablesReports()
{
    TestWorld world;
    prepare(world, {{QStringLiteral("Base/splitKassir"), QVariant(true)}});
    MainWindow w;
    QVERIFY(!action(w, "action_XReport")->isEnabled());
    QVERIFY(!action(w, "action_ZReport")->isEnabled());
    QVERIFY(!action(w, "action_NewSession")->isEnabled());
    QVERIFY(action(w, "actionCopyPrint")->isEnabled());
}

// The X report and the new session are written at once; the Z report asks first and writes nothing
// on No. Task bodies are the commands x;, open_session; and z;.
void TestMainWindow::reportsWriteTasks()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    action(w, "action_XReport")->trigger();
    action(w, "action_NewSession")->trigger();
    cashier.answer = QMessageBox::No;
    action(w, "action_ZReport")->trigger();
    // Written off the window's thread, in the order asked.
    QTRY_COMPARE(tasks(world).size(), 2);
    // names.at(i) follows the order of writing because tasks() sorts by name.
    QStringList names = tasks(world);
    QCOMPARE(content(world, names.at(0)), QByteArray("x;"));
    QCOMPARE(content(world, names.at(1)), QByteArray("open_session;"));
    QCOMPARE(cashier.asked.size(), 1);
    QCOMPARE(cashier.asked.at(0).title, QStringLiteral("Закрытие смены"));
    QCOMPARE(cashier.asked.at(0).text,
             QStringLiteral("Вы дейстительно хотите закрыть смену на ККМ?"));
    cashier.answer = QMessageBox::Yes;
    action(w, "action_ZReport")->trigger();
    QTRY_COMPARE(tasks(world).size(), 3);
    names = tasks(world);
    QCOMPARE(content(world, names.at(2)), QByteArray("z;"));
}

// The about text has six lines: name and version, build date, Qt version, settings file, journal
// file and log folder. lines.value() yields an empty string for a missing line, so a short text
// fails the comparisons instead of crashing.
void TestMainWindow::aboutNamesVersionAndFiles()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    QAction *about = action(w, "actionAbout");
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("О программе"));
    about->trigger();
    QCOMPARE(cashier.asked.size(), 1);
    QCOMPARE(cashier.asked.at(0).title, QStringLiteral("О программе"));
    const QStringList lines = cashier.asked.at(0).text.split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("Ostrel " OSTREL_VERSION));
    QVERIFY2(QRegularExpression("^Сборка: \\d\\d\\.\\d\\d\\.\\d{4}$")
                     .match(lines.value(1))
                     .hasMatch(),
             qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2), "Qt: " + QString::fromLatin1(qVersion()));
    QCOMPARE(lines.value(3),
             "Файл настроек: " + QDir::current().absoluteFilePath("unistream_converter.ini"));
    QCOMPARE(lines.value(4), "Журнал операций: " + JournalStore::journalFile());
    // The daily files' folder, made before the program's main ran.
    const QString logs = lines.value(5).mid(QStringLiteral("Папка протоколов: ").size());
    QVERIFY2(lines.value(5).startsWith("Папка протоколов: /")
                     && logs.endsWith("/Tarnavo/Ostrel/logs/"),
             qPrintable(lines.value(5)));
    QVERIFY2(QFileInfo(logs).isDir(), qPrintable(logs));
}

// Five rows: three with a full disk, one whose shared folder can never be made, and one whose
// settings file is overwritten with zero bytes after start.
void TestMainWindow::unsentReportIsAnAlert_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("reasonStart"); // "%shared", "%settings": the folder, the file
    QTest::addColumn<QString>("reasonEnd");
    const QString taskFile = "файл задания %shared/print-";
    // On a full disk, the alert is expected to end with the task file's name and FileSizeLimit's
    // refusal text.
    const QString tooLarge = ".txt не записан: " + FileSizeLimit::refusalText() + ".";
    QTest::newRow("X report, disk full") << "action_XReport"
                                         << "disk full"
                                         << "Х-отчет" << taskFile << tooLarge;
    QTest::newRow("Z report, disk full") << "action_ZReport"
                                         << "disk full"
                                         << "Z-отчет" << taskFile << tooLarge;
    QTest::newRow("new shift, disk full") << "action_NewSession"
                                          << "disk full"
                                          << "Новая смена" << taskFile << tooLarge;
    QTest::newRow("X report, no shared folder") << "action_XReport"
                                                << "no folder"
                                                << "Х-отчет" << taskFile << "";
    QTest::newRow("Z report, settings zeroed")
            << "action_ZReport"
            << "settings zeroed"
            << "Z-отчет"
            << "%settings испорчен или недоступен (внутри нулевые байты)."
            << "";
}

void TestMainWindow::unsentReportIsAnAlert()
{
    QFETCH(QString, actionName);
    QFETCH(QString, breakage);
    QFETCH(QString, task);
    QFETCH(QString, reasonStart);
    QFETCH(QString, reasonEnd);
    TestWorld world;
    QFile plain(world.root() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A folder below a plain file can never be made.
    const QString folder = world.root() + (breakage == "no folder" ? "/plain/shared" : "/shared");
    prepare(world, {{QStringLiteral("Base/path"), QVariant(folder)}});
    const QString settingsFile = QDir::current().absoluteFilePath("unistream_converter.ini");
    reasonStart.replace("%shared", folder);
    reasonStart.replace("%settings", "файл настроек " + settingsFile);
    MainWindow w;
    Cashier cashier;
    cashier.answer = QMessageBox::Yes;
    w.setAskFunction(cashier.function());
    // The settings file is zeroed only after the window has started, with 256 zero bytes.
    if (breakage == "settings zeroed")
        QVERIFY(SampleData::writeWhole(settingsFile, QByteArray(256, '\0')));
    auto *bar = w.findChild<AlertBar *>();
    QVERIFY(bar);
    // The report's own alert among those waiting: the worker may have told of the same
    // settings file first.
    const auto reportAlert = [bar] {
        // Returns the first waiting alert that starts with the task prefix, or an empty string.
        for (const QString &waiting : bar->waiting()) {
            if (waiting.startsWith("Задание «"))
                return waiting;
        }
        return QString();
    };
    {
        // FileSizeLimit(0) is expected to make writes fail as they would on a full disk; if it
        // cannot take effect, the row is skipped with its reason. The limit ends with this scope,
        // before the checks below.
        std::unique_ptr<FileSizeLimit> full;
        if (breakage == "disk full") {
            full = std::make_unique<FileSizeLimit>(0);
            if (!full->isActive())
                QSKIP(qPrintable(full->why()));
        }
        action(w, qPrintable(actionName))->trigger();
        // The task is written off the window's thread while the disk is still full.
        QTRY_VERIFY(!reportAlert().isEmpty());
    }
    QVERIFY(!bar->isHidden());
    QCOMPARE(tasks(world), QStringList());
    const QString alert = reportAlert();
    // The alert must start with the task's name and the expected reason, with the placeholders
    // already replaced by real paths.
    const QString prefix = "Задание «" + task + "» не отправлено на кассу! Причина: " + reasonStart;
    QVERIFY2(alert.startsWith(prefix), qPrintable(alert));
    QVERIFY2(alert.endsWith(reasonEnd), qPrintable(alert));
    // Nothing under the defaults either.
    QVERIFY(!QDir(QStringLiteral("C:\\Korvanta\\Checks")).exists());
}

// A folder in place of the settings file must raise an alert, let the settings window open with an
// explanation, and leave the folder untouched and empty.
void TestMainWindow::unreadableSettingsAreAnAlert()
{
    TestWorld world;
    prepare(world);
    const QString settingsFile = QDir::current().absoluteFilePath("unistream_converter.ini");
    QVERIFY(QFile::remove(settingsFile));
    QVERIFY(QDir().mkdir(settingsFile)); // a folder where the file should be
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    auto *text = w.findChild<QLabel *>(QStringLiteral("alertText"));
    QTRY_COMPARE(text->text(),
                 "Файл настроек " + settingsFile
                         + " испорчен или недоступен (на месте файла папка): операции не "
                           "принимаются и чеки не печатаются, пока он не будет исправлен.");
    // The settings window still opens, says what it shows, and writes nothing until the cashier
    // saves.
    action(w, "actionSettings")->trigger();
    QVERIFY(w.settingsWindow()->isVisible());
    QCOMPARE(cashier.asked.size(), 1);
    QCOMPARE(cashier.asked.at(0).title, QStringLiteral("Настройки"));
    QCOMPARE(cashier.asked.at(0).text,
             "Файл настроек " + settingsFile
                     + " испорчен или недоступен (на месте файла папка). В окне значения по "
                       "умолчанию; файл не изменится, пока вы не нажмёте «Сохранить».");
    QVERIFY(QFileInfo(settingsFile).isDir());
    QVERIFY(QDir(settingsFile).isEmpty());
}

void TestMainWindow::statusMessageClearedAfterTwoSeconds()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    auto *label = w.findChild<QLabel *>(QStringLiteral("messageLabel"));
    QVERIFY(label);
    // The timeout is cut to 300 ms so that QTRY_COMPARE's default wait sees the message cleared.
    w.setStatusMessageTimeout(300);
    w.slotShowErrorMessageInBar(QStringLiteral("Проверка"));
    QCOMPARE(label->text(), QStringLiteral("Проверка"));
    QTRY_COMPARE(label->text(), QString());
    w.showCashierName(QStringLiteral("Иванова"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("cashierLabel"))->text(),
             QStringLiteral("Кассир: Иванова (ID=0)"));
}

// Alerts queue until they are acknowledged, and a repeated text is kept only once. The label shows
// the first alert and how many wait behind it.
void TestMainWindow::alertStaysUntilAcknowledged()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    w.setStatusMessageTimeout(50);
    auto *bar = w.findChild<QWidget *>(QStringLiteral("alertBar"));
    auto *text = w.findChild<QLabel *>(QStringLiteral("alertText"));
    auto *button = w.findChild<QPushButton *>(QStringLiteral("alertAcknowledge"));
    QVERIFY(bar && text && button);
    QVERIFY(bar->isHidden());

    // From the worker, as a failure at every pass would come: queued once.
    emit w.workerThread()->sigAlert(QStringLiteral("Первая беда"));
    emit w.workerThread()->sigAlert(QStringLiteral("Вторая беда"));
    emit w.workerThread()->sigAlert(QStringLiteral("Первая беда"));
    QVERIFY(!bar->isHidden());
    // Two distinct texts are waiting: the first is shown, and (ещё 1) counts the one behind it;
    // the repeat of the first added nothing.
    QCOMPARE(text->text(), QStringLiteral("Первая беда (ещё 1)"));
    // Passing texts come and go; the alert does not.
    w.slotShowErrorMessageInBar(QStringLiteral("Проверка"));
    QTRY_COMPARE(w.findChild<QLabel *>(QStringLiteral("messageLabel"))->text(), QString());
    QCOMPARE(text->text(), QStringLiteral("Первая беда (ещё 1)"));

    // Each click drops the alert on show; after the second click the queue is empty and the bar
    // hides.
    button->click();
    QCOMPARE(text->text(), QStringLiteral("Вторая беда"));
    button->click();
    QVERIFY(bar->isHidden());
}

// 105 records are stored before the window exists. The list shows the newest 100, ids 105 down to
// 6, with the first row current.
void TestMainWindow::listShowsNewestHundred()
{
    TestWorld world;
    prepare(world);
    {
        // Scoped so that this journal handle is closed before the window opens the journal.
        QUnistreamDB journal;
        for (int i = 1; i <= 105; ++i)
            journal.slotStoreTransactionOnDB(
                    QVariant::fromValue(SampleData::record(QStringLiteral("Contact"), quint64(i))));
    }
    MainWindow w;
    auto *model = view(w)->model();
    QCOMPARE(model->rowCount(), 100);
    QCOMPARE(model->index(0, 0).data().toInt(), 105);
    QCOMPARE(model->index(99, 0).data().toInt(), 6);
    QCOMPARE(view(w)->currentIndex().row(), 0);
}

// Rows come newest first, so row 0 is id 3 with is_printed NULL, row 1 is id 2 (printed) and row 2
// is id 1 (not printed). NULL and false share the red.
void TestMainWindow::rowColours()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    for (int i = 1; i <= 3; ++i)
        addContactRow(w, i);
    w.workerThread()->slotMarkCheckAsPrinted(2, true);
    w.workerThread()->slotMarkCheckAsPrinted(1, false);
    w.slotUpdateModel();
    auto *model = view(w)->model();
    const QColor green(171, 240, 148), red(244, 105, 105);
    QCOMPARE(model->index(0, 0).data().toInt(), 3);
    for (int column : {1, 6, 11}) {
        QCOMPARE(model->index(0, column).data(Qt::BackgroundRole).value<QColor>(), red); // NULL
        QCOMPARE(model->index(1, column).data(Qt::BackgroundRole).value<QColor>(), green);
        QCOMPARE(model->index(2, column).data(Qt::BackgroundRole).value<QColor>(), red);
    }
}

// A refresh keeps the selected id while it is still listed, and falls back to the newest row once
// it has dropped out.
void TestMainWindow::selectionKeptOnRefresh()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    for (int i = 1; i <= 3; ++i)
        addContactRow(w, i);
    w.slotUpdateModel();
    view(w)->selectRow(1); // id 2
    addContactRow(w, 4);
    // After id 4 arrives the list reads 4, 3, 2, 1, and id 2 has moved to row 2. The check follows
    // the id, not the row.
    w.slotUpdateModel();
    auto *model = view(w)->model();
    QCOMPARE(model->index(view(w)->currentIndex().row(), 0).data().toInt(), 2);

    // The selected row drops out of the newest hundred: the newest row is selected.
    view(w)->selectRow(3); // id 1
    {
        // Blocks the worker's signals so the hundred stores cause no refresh until slotUpdateModel
        // below.
        QSignalBlocker block(w.workerThread());
        for (int i = 5; i <= 104; ++i)
            addContactRow(w, i);
    }
    // Ids 104 down to 5 fill the hundred, so id 1 is gone and row 0, id 104, becomes current.
    w.slotUpdateModel();
    QCOMPARE(view(w)->currentIndex().row(), 0);
    QCOMPARE(model->index(0, 0).data().toInt(), 104);
}

// Printing by journal id works for a row outside the newest hundred. With ids 1 to 120 stored, the
// list holds 120 down to 21, and id 3 carries reference 1003.
void TestMainWindow::printsRowOutsideList()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    {
        QSignalBlocker block(w.workerThread());
        for (int i = 1; i <= 120; ++i)
            addContactRow(w, 1000 + i);
    }
    w.slotUpdateModel();
    // Row 3 is not listed: its number and source come from the journal.
    w.printCheckReturn(3);
    QTRY_COMPARE(tasks(world).size(), 1);
    QVERIFY(content(world, tasks(world).first()).contains("1003"));
    QCOMPARE(
            journalValue(QStringLiteral("SELECT kind FROM fiscal_tasks WHERE row_id=3")).toString(),
            QStringLiteral("return"));
    // No question is expected for this return.
    QVERIFY(cashier.asked.isEmpty());
}

void TestMainWindow::awaitingRowAsksBeforeReprint_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("tasksWritten");
    QTest::newRow("No") << int(QMessageBox::No) << 1;
    QTest::newRow("Yes") << int(QMessageBox::Yes) << 2;
}

// A row whose sale task was written but never confirmed shows amber and asks before it is printed
// again. No keeps the single task; Yes adds a second.
void TestMainWindow::awaitingRowAsksBeforeReprint()
{
    QFETCH(int, answer);
    QFETCH(int, tasksWritten);
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    cashier.answer = QMessageBox::StandardButton(answer);
    w.setAskFunction(cashier.function());
    addContactRow(w, 77);
    // The task is recorded and written, and the program ends before the row is marked printed.
    w.workerThread()->printSaleCheck(1, 77, true, QStringLiteral("Contact"));
    QTRY_COMPARE(
            journalValue(QStringLiteral("SELECT is_printed FROM transactions WHERE id=1")).toInt(),
            1);
    // Resets the printed flag while the recorded task remains, the state the row would be in had
    // the program ended here.
    w.workerThread()->slotMarkCheckAsPrinted(1, false);
    w.slotUpdateModel();
    QCOMPARE(view(w)->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
             QColor(250, 220, 120));
    view(w)->selectRow(0);
    action(w, "actionPrintFiskalCheck")->trigger();
    QCOMPARE(cashier.asked.size(), 1);
    QVERIFY2(cashier.asked.at(0).text.contains(QStringLiteral("ответ кассы ещё не получен")),
             qPrintable(cashier.asked.at(0).text));
    QTRY_COMPARE(tasks(world).size(), tasksWritten);
}

// The tool tip lists a status line, then every fiscal document recorded for the row, in order: two
// answered with their numbers and one still unanswered.
void TestMainWindow::rowShowsEveryFiscalDocument()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    addContactRow(w, 90);
    JournalStore store;
    QVERIFY(store.open());
    FiscalTasks tasks = store.fiscalTasks();
    // A sale answered, then a return answered, then a sale again still at the register.
    QVERIFY(tasks.record(1, FiscalTasks::Kind::Sale, "print-a.txt", "", 151550));
    QVERIFY(tasks.confirm(1, "print-a.txt", true));
    QVERIFY(tasks.saveAnswer("print-a.txt", "1187", "3520419876").committed);
    QVERIFY(tasks.record(1, FiscalTasks::Kind::Return, "print-b.txt", "", 151550));
    QVERIFY(tasks.confirm(1, "print-b.txt", false));
    QVERIFY(tasks.saveAnswer("print-b.txt", "1190", "0906112354").committed);
    QVERIFY(tasks.record(1, FiscalTasks::Kind::Sale, "print-c.txt", "", 151550));
    QVERIFY(tasks.confirm(1, "print-c.txt", true));
    w.slotUpdateModel();

    const QStringList lines
            = view(w)->model()->index(0, 1).data(Qt::ToolTipRole).toString().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Чек отправлен на кассу, ответ кассы ещё не получен"));
    const QRegularExpression sale("^Продажа \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: "
                                  "ФД № 1187, ФПД 3520419876$");
    QVERIFY2(sale.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith("Возврат ")
                     && lines.at(2).endsWith(": ФД № 1190, ФПД 0906112354"),
             qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).startsWith("Продажа ") && lines.at(3).endsWith(": ответ кассы не получен"),
             qPrintable(lines.at(3)));
    w.closeWithoutQuestion();
}

void TestMainWindow::enterAnswersNo_data()
{
    QTest::addColumn<QString>("action"); // empty: closing the window
    QTest::addColumn<QString>("names"); // what the question must name
    QTest::newRow("a second fiscal receipt") << "actionPrintFiskalCheck"
                                             << "уже был ранее распечатан";
    QTest::newRow("a return")
            << "actionPrintReturnCheck"
            << "на сумму 1515.50 (Иванов И И (РОССИЯ) -&gt; Петров П П (КИРГИЗИЯ))";
    QTest::newRow("the Z report") << "action_ZReport"
                                  << "закрыть смену";
    QTest::newRow("closing") << ""
                             << "закрыть программу";
}

// Uses real message boxes and presses Enter in each. Every such question must default to No, so
// Enter leaves the window open and sends nothing.
void TestMainWindow::enterAnswersNo()
{
    QFETCH(QString, action);
    QFETCH(QString, names);
    TestWorld world;
    prepare(world);
    MainWindow w; // asks in real message boxes
    addContactRow(w, 88);
    // Marked printed, so that a new fiscal print asks whether to print again.
    w.workerThread()->slotMarkCheckAsPrinted(1, true);
    w.slotUpdateModel();
    view(w)->selectRow(0);

    // Created before the trigger, because the trigger blocks in the box until EnterOnNextBox
    // answers it.
    EnterOnNextBox enter;
    // The global helper is called as ::action because the local QString named action hides it.
    if (action.isEmpty())
        QVERIFY(!w.close());
    else
        ::action(w, action.toLatin1().constData())->trigger();
    QVERIFY(enter.pressed);
    QCOMPARE(enter.defaultButton, QMessageBox::No);
    QVERIFY2(enter.text.contains(names), qPrintable(enter.text));
    QVERIFY(w.isVisible());
    // Nothing was sent: a request that follows on the same way is the only task that comes.
    if (!action.isEmpty()) {
        // A follow-up request shows that nothing was queued. After the Z report, an X report must
        // be the only task; after a print, a copy of row 2 must be the only task, and fiscal_tasks
        // must stay empty.
        const bool report = action == "action_ZReport";
        if (report) {
            ::action(w, "action_XReport")->trigger();
        } else {
            addContactRow(w, 89);
            w.workerThread()->printSaleCheck(2, 89, false, QStringLiteral("Contact")); // a copy
        }
        QTRY_COMPARE(tasks(world).size(), 1);
        if (report)
            QCOMPARE(content(world, tasks(world).at(0)), QByteArray("x;"));
        else
            QCOMPARE(journalValue("SELECT count(*) FROM fiscal_tasks").toInt(), 0);
    }
    w.closeWithoutQuestion();
}

// Each row gives the amount written into the operation, whether the same operation came twice, the
// answer, the parts the question must contain, a status text used instead of a question, and the
// number of tasks expected.
void TestMainWindow::heldRowAsksBeforePrint_data()
{
    QTest::addColumn<QString>("amount"); // trnAmount of the operation
    QTest::addColumn<bool>("twice"); // the same operation came before, in a file of other bytes
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("question"); // what it must show; empty: no question
    QTest::addColumn<QString>("told"); // the status line instead
    QTest::addColumn<int>("tasksWritten");
    // The fee is 30.00 on top of the amount.
    QTest::newRow("plain: no question")
            << "1000.00" << false << int(QMessageBox::No) << QStringList() << QString() << 1;
    // 12.3456 is cut to 12.34; with the 30.00 fee that is 42.34, shown as 4234 kopecks.
    QTest::newRow("digits cut off, declined")
            << "12.3456" << false << int(QMessageBox::No) << QStringList {"«12.3456»", "4234 коп."}
            << QString() << 0;
    QTest::newRow("digits cut off, printed")
            << "12.3456" << false << int(QMessageBox::Yes) << QStringList {"«12.3456»", "4234 коп."}
            << QString() << 1;
    // 100000000.00 plus 30.00 is 100000030.00, which is 10000003000 kopecks and lies above the
    // register's limit.
    QTest::newRow("over the limit, printed")
            << "100000000.00" << false << int(QMessageBox::Yes)
            << QStringList {"предела кассы 99999999.99", "10000003000 коп."} << QString() << 1;
    // 1000.00 plus 30.00 gives 103000 kopecks, and both rows holding reference 5 are named.
    QTest::newRow("the same operation again: both rows shown")
            << "1000.00" << true << int(QMessageBox::Yes)
            << QStringList {"строка 2: № 5", "строка 1: № 5", "103000 коп."} << QString() << 1;
    QTest::newRow("words: refused") << "сто" << false << int(QMessageBox::Yes) << QStringList()
                                    << "сумму «сто» невозможно прочитать" << 0;
}

void TestMainWindow::heldRowAsksBeforePrint()
{
    QFETCH(QString, amount);
    QFETCH(bool, twice);
    QFETCH(int, answer);
    QFETCH(QStringList, question);
    QFETCH(QString, told);
    QFETCH(int, tasksWritten);
    TestWorld world;
    prepare(world);
    // The encoding declaration changes to utf-8 because the bytes are written as UTF-8.
    const QByteArray operation
            = SampleData::contactXml(5)
                      .replace("<trnAmount>1000.00<", "<trnAmount>" + amount + "<")
                      .replace("windows-1251", "utf-8")
                      .toUtf8();
    if (twice)
        QVERIFY(SampleData::writeWhole(world.shared() + "/a.xml", operation));
    // The trailing line feed makes b.xml differ from a.xml in bytes while carrying the same
    // operation.
    QVERIFY(SampleData::writeWhole(world.shared() + "/b.xml", operation + "\n"));
    const int rows = twice ? 2 : 1;
    MainWindow w;
    Cashier cashier;
    cashier.answer = QMessageBox::StandardButton(answer);
    w.setAskFunction(cashier.function());
    // Waits until the start-up pass has stored one row per file.
    QTRY_COMPARE_WITH_TIMEOUT(
            journalValue(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), rows, 20000);
    w.slotUpdateModel();
    // The newest row: the operation, or its second file.
    view(w)->selectRow(0);
    action(w, "actionPrintFiskalCheck")->trigger();
    if (question.isEmpty()) {
        QVERIFY(cashier.asked.isEmpty());
    } else {
        QCOMPARE(cashier.asked.size(), 1);
        for (const QString &part : question)
            QVERIFY2(cashier.asked.at(0).text.contains(part), qPrintable(cashier.asked.at(0).text));
    }
    if (!told.isEmpty()) {
        const QString label = w.findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        QVERIFY2(label.contains(told), qPrintable(label));
    }
    QTRY_COMPARE(tasks(world).size(), tasksWritten);
    w.closeWithoutQuestion();
}

// With no row selected, each print action only says so in the status line. The label is cleared
// before each action, so every text comes from that action.
void TestMainWindow::emptyListSaysSo()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    auto *label = w.findChild<QLabel *>(QStringLiteral("messageLabel"));
    for (const char *name : {"actionCopyPrint", "actionPrintFiskalCheck", "actionPrintReturnCheck",
                             "action_printOnCheckPrinter"}) {
        label->clear();
        action(w, name)->trigger();
        QCOMPARE(label->text(), QStringLiteral("Не выбрана строка журнала"));
    }
    QVERIFY(cashier.asked.isEmpty());
    QCOMPARE(tasks(world), QStringList());
}

// A command that is not a valid document fails to print: the status line names the reference, no
// task is written, and is_printed stays NULL.
void TestMainWindow::unsentPrintSaysSo()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    TransactionInfo r = SampleData::record(QStringLiteral("Contact"), 808);
    r.command = QStringLiteral("not a Contact document");
    w.workerThread()->slotStoreTransactionOnDB(QVariant::fromValue(r));
    QTRY_COMPARE(view(w)->model()->rowCount(), 1);
    auto *label = w.findChild<QLabel *>(QStringLiteral("messageLabel"));
    action(w, "actionPrintFiskalCheck")->trigger();
    QTRY_COMPARE(label->text(), QStringLiteral("Чек по переводу 808 не отправлен на печать!"));
    QCOMPARE(tasks(world), QStringList());
    QVERIFY(journalValue(QStringLiteral("SELECT is_printed FROM transactions WHERE id=1"))
                    .isNull());
}

// HOME is set below a plain file, so nothing can be created under it. The window is expected to
// start without a model, and every action and slot must then return quietly.
void TestMainWindow::noJournalNoCrash()
{
    TestWorld world;
    prepare(world);
    QFile blocker(world.root() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("HOME", QFile::encodeName(world.root() + QStringLiteral("/blocker/home")));
    MainWindow w;
    Cashier cashier;
    w.setAskFunction(cashier.function());
    QVERIFY(!view(w)->model());
    for (const char *name : {"actionCopyPrint", "actionPrintFiskalCheck", "actionPrintReturnCheck",
                             "action_printOnCheckPrinter", "action_update_model"})
        action(w, name)->trigger();
    w.slotOnAutoPrintCheck(1);
    w.slotOnNonFiskalCheckDataCompleted(1);
    QCOMPARE(tasks(world), QStringList());
    cashier.answer = QMessageBox::Yes;
    QVERIFY(w.close());
}

// Each row gives whether the announced hash matches, the HTTP status, whether the server stalls
// after a few bytes, the last question expected, and whether the window closes for the update.
void TestMainWindow::verifiedUpdate_data()
{
    QTest::addColumn<bool>("hashMatches");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stops"); // the server stops sending half way and holds the line
    QTest::addColumn<QString>("lastQuestion");
    QTest::addColumn<bool>("closed");
    QTest::newRow("verified update starts and closes")
            << true << 200 << false << QString("Новая версия программы") << true;
    QTest::newRow("tampered file")
            << false << 200 << false << UpdateChecker::mismatchText() << false;
    QTest::newRow("missing file") << true << 404 << false << UpdateChecker::downloadFailedText()
                                  << false;
    QTest::newRow("server stops sending")
            << true << 200 << true << UpdateChecker::downloadFailedText() << false;
}

// The update offer carries a URL, notes, a SHA-256 hash and a size. The window is expected to
// stop, leaving the file in temp(), only after a complete download whose hash matches.
void TestMainWindow::verifiedUpdate()
{
    QFETCH(bool, hashMatches);
    QFETCH(int, status);
    QFETCH(bool, stops);
    QFETCH(QString, lastQuestion);
    QFETCH(bool, closed);
    TestWorld world;
    prepare(world);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Resource update;
    update.body = "#!/bin/sh\nexit 0\n";
    update.acceptRanges = "bytes";
    update.status = status;
    // With holdAfter set to 5, the server sends five bytes and then keeps the connection open
    // without sending more.
    if (stops)
        update.holdAfter = 5;
    server.setResource("/ostrel-setup.sh", update);
    // The announced hash and size both come from announced: the real body, or other bytes in the
    // tampered row.
    const QByteArray announced = hashMatches ? update.body : QByteArray("#!/bin/sh\nrm -rf /\n");
    const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(announced, QCryptographicHash::Sha256).toHex());

    MainWindow w;
    Cashier cashier;
    cashier.answer = QMessageBox::Yes;
    w.setAskFunction(cashier.function());
    // A 1 s stall limit lets the stalled row fail well inside the 10 s wait below.
    w.findChild<DownloadManagerHTTP *>()->setStallLimit(1000);
    emit w.updateChecker()->sigNewVersion(server.url(QStringLiteral("/ostrel-setup.sh")).toString(),
                                          QStringLiteral("Исправления печати"), sha,
                                          qint64(announced.size()));
    QCOMPARE(cashier.asked.size(), 1);
    QVERIFY(cashier.asked.at(0).text.contains(QStringLiteral("<i>Исправления печати</>")));
    // Waits until a second question comes, either an error or the start of the update, or until
    // the worker stops.
    QTRY_VERIFY_WITH_TIMEOUT(cashier.asked.size() == 2 || !w.workerThread()->isRunning(), 10000);
    // When the last question is the update's own, its title is compared; otherwise its text is
    // compared with the expected failure text.
    QCOMPARE(cashier.asked.last().title == QStringLiteral("Новая версия программы")
                     ? cashier.asked.last().title
                     : cashier.asked.last().text,
             lastQuestion);
    QCOMPARE(!w.workerThread()->isRunning(), closed);
    const QString file = world.temp() + QStringLiteral("/ostrel-setup.sh");
    QCOMPARE(QFile::exists(file), closed);
    if (!closed) {
        cashier.answer = QMessageBox::Yes;
        QVERIFY(w.close());
    }
}

namespace {
// Markup that, if rendered, would draw an image 900 pixels wide; the width checks below depend on
// that.
const QString hostileMarkup = QStringLiteral("<img src=x width=900>");

// The text a tool tip shows, read the way Qt reads it.
QString shownToolTip(const QString &tip)
{
    // Rich text is parsed as HTML, so escaped markup comes back as its literal characters.
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    return shown.toPlainText();
}
} // namespace

// Text from outside, shown in the labels and in the row's tool tip, must read exactly as it came,
// with its markup kept as characters.
void TestMainWindow::outsideTextIsShownAsItIs()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    // The cashier's name from the transfer database, a message naming a file from outside.
    w.showCashierName(hostileMarkup);
    w.slotShowErrorMessageInBar("Файл " + hostileMarkup + " не прочитан");
    for (const char *name : {"cashierLabel", "messageLabel"}) {
        auto *label = w.findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY2(label->text().contains(hostileMarkup), qPrintable(label->text()));
        // Drawn as a picture 900 pixels wide, the markup would make the label as wide.
        QVERIFY2(label->sizeHint().width() < 900, name);
    }

    // The row's tool tip: the fiscal document's number and mark from the register's answer.
    addContactRow(w, 90);
    JournalStore store;
    QVERIFY(store.open());
    FiscalTasks tasks = store.fiscalTasks();
    QVERIFY(tasks.record(1, FiscalTasks::Kind::Sale, "print-a.txt", "", 151550));
    QVERIFY(tasks.confirm(1, "print-a.txt", true));
    QVERIFY(tasks.saveAnswer("print-a.txt", hostileMarkup, "<b>35</b>&amp;").committed);
    w.slotUpdateModel();
    const QString tip = view(w)->model()->index(0, 1).data(Qt::ToolTipRole).toString();
    // After parsing, the number, the mark and its entity must read literally, so the tool tip must
    // have escaped them.
    QVERIFY2(shownToolTip(tip).endsWith(": ФД № " + hostileMarkup + ", ФПД <b>35</b>&amp;"),
             qPrintable(tip));
    w.closeWithoutQuestion();
}

void TestMainWindow::questionShowsItsTextAsItIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("shown"); // the box's text as the cashier reads it

    QTest::newRow("a name from outside")
            << "Клиент " + hostileMarkup + " & Ко" << int(Qt::PlainText)
            << "Клиент " + hostileMarkup + " & Ко";
    QTest::newRow("markup first") << hostileMarkup << int(Qt::PlainText) << hostileMarkup;
    // returnQuestion uses markup on purpose, yet it must escape the name it includes; its line
    // break appears as a newline once parsed.
    QTest::newRow("the return question, markup on purpose")
            << Texts::returnQuestion(7, 15.5, hostileMarkup) << int(Qt::RichText)
            << "Вы собираетесь оформить чек ВОЗВРАТА на кассовый чек №7 на сумму 15.50 ("
                    + hostileMarkup + ").\nВы уверены что хотите его распечатать?";
}

// Opens a real question box and reads its label the way Qt renders it: format, plain text and
// width. The timer lambda runs inside the box's event loop and presses Escape, which ends ask().
void TestMainWindow::questionShowsItsTextAsItIs()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, shown);
    Qt::TextFormat seen = Qt::AutoText;
    QString read;
    int width = 0;
    // Looks at the box once it is open, then answers it.
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            look.stop();
            seen = box->textFormat();
            // qt_msgbox_label is the object name of QMessageBox's text label.
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QTextDocument document;
            if (seen == Qt::RichText)
                document.setHtml(label->text());
            else
                document.setPlainText(label->text());
            read = document.toPlainText();
            width = label->sizeHint().width();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    look.start();
    QuestionBox::ask(nullptr, QMessageBox::Question, "Печать", text,
                     QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(int(seen), format);
    QVERIFY2(read == shown, qPrintable(read));
    QVERIFY2(width < 900, qPrintable(QString::number(width)));
}

// QTEST_MAIN provides the QApplication that these widgets and message boxes need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
