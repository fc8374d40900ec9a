// The journal in the window: a search over the whole journal, the totals and the export of a
// date range, driven through the window's own widgets.

#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "csvreader.h"
#include "sampledata.h"
#include "testworld.h"
#include "ui/journalsearchbar.h"
#include "ui/mainwindow.h"
#include "ui/windowlayout.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {
// One record for each call of the ask function: the icon, title and text of what the window would
// show.
struct Asked
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Says Yes to every question and keeps what was asked or told.
MainWindow::AskFunction answerYes(QList<Asked> &asked)
{
    // The returned function captures the list by reference, so the list must outlive the window
    // that uses it.
    return [&asked](QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                    QMessageBox::StandardButtons buttons) {
        asked.append({icon, title, text});
        // Yes when it is offered, otherwise Ok, so questions and plain notices both return at once
        // without a dialog.
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    };
}

void prepare(TestWorld &world)
{
    // The shared folder points into the test world, srvDB is left empty, and pathDB names a file
    // in the world root that is never created.
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
}

void addRow(MainWindow &w, int reference, const QString &clients, const QDate &day)
{
    // Fields come from the sample record, then the command, the client text and the date are
    // replaced; the time is midnight of the given day.
    TransactionInfo r = SampleData::record("Contact", quint64(reference));
    r.command = SampleData::contactXml(reference);
    r.fio_from_to = clients;
    r.datetime = QDateTime(day, QTime(0, 0));
    // Stored by calling the worker thread's slot directly; the view shows the row only after
    // slotUpdateModel.
    w.workerThread()->slotStoreTransactionOnDB(QVariant::fromValue(r));
}

template<typename T>
T *widget(MainWindow &w, const char *name)
{
    // Finds a child by object name and returns null when there is none.
    return w.findChild<T *>(QString::fromLatin1(name));
}

QList<qint64> listed(MainWindow &w)
{
    QList<qint64> trIds;
    // Column 2 of the table holds the transfer number, collected from top to bottom.
    QAbstractItemModel *model = widget<QTableView>(w, "tv")->model();
    for (int r = 0; r < model->rowCount(); ++r)
        trIds << model->index(r, 2).data().toLongLong();
    return trIds;
}
} // namespace

class TestJournalWindow : public QObject
{
    Q_OBJECT
private slots:
    void searchReachesBeyondTheNewest();
    void totalsAndExportOfARange();
    void exportedNamesAreNeverFormulas();
    void exportNeverReplacesTheJournal();
    void everyCommandHasItsKey();
    void aDayWithoutTheMouse();
    void layoutStaysAcrossRefreshesAndStarts();
    void newRowsComeIntoView_data();
    void newRowsComeIntoView();
    void rowShowsItsStateWhenSelected();
    void toolBarHidesNoCommand_data();
    void toolBarHidesNoCommand();
};

void TestJournalWindow::searchReachesBeyondTheNewest()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QList<Asked> asked;
    w.setAskFunction(answerYes(asked));
    // One old row a week back, then 120 rows on the day, so the newest hundred shown by default
    // leave the old row out.
    const QDate day(2026, 12, 1);
    addRow(w, 5003, "Константинопольский А И -> Щукин Ё", day.addDays(-7));
    for (int i = 0; i < 120; ++i)
        addRow(w, 6000 + i, "Иванов И И -> Петров П П", day);
    w.slotUpdateModel();
    QCOMPARE(listed(w).size(), 100);
    QVERIFY(!listed(w).contains(5003));
    QCOMPARE(widget<QLabel>(w, "searchCount")->text(), QStringLiteral("Последние 100"));

    // A part of the name in another case, Enter in the field.
    auto *field = widget<QLineEdit>(w, "searchField");
    // A mixed-case fragment that only the old row's client text contains, showing that the search
    // ignores case and reaches rows outside the displayed hundred.
    field->setText("константИН");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(listed(w), QList<qint64> {5003});
    QCOMPARE(widget<QLabel>(w, "searchCount")->text(), QStringLiteral("Найдено: 1"));
    QTableView *view = widget<QTableView>(w, "tv");
    QCOMPARE(view->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
             QColor(244, 105, 105)); // not printed: the list's colour

    // The same actions as in the list: a copy of the found row goes out.
    view->selectRow(0);
    // The copy action works on the selection in the search result; QTRY waits for the print task
    // file to appear in the shared folder.
    w.findChild<QAction *>("actionCopyPrint")->trigger();
    QTRY_COMPARE(QDir(world.shared()).entryList({"print-*.txt"}, QDir::Files).size(), 1);

    // A date range alone, then the range and a transfer number.
    field->clear();
    // With the field empty and date filtering on, the range from day-10 to day-1 holds only the
    // old row at day-7.
    widget<QCheckBox>(w, "searchByDate")->setChecked(true);
    widget<QDateEdit>(w, "searchFrom")->setDate(day.addDays(-10));
    widget<QDateEdit>(w, "searchTo")->setDate(day.addDays(-1));
    widget<QPushButton>(w, "searchButton")->click();
    QCOMPARE(listed(w), QList<qint64> {5003});
    // 6005 belongs to a row dated on the day itself, outside the range, so text and range together
    // match nothing.
    field->setText("6005");
    widget<QPushButton>(w, "searchButton")->click();
    QCOMPARE(listed(w), QList<qint64> {});

    // Clearing goes back to the newest hundred.
    widget<QPushButton>(w, "clearSearchButton")->click();
    QCOMPARE(listed(w).size(), 100);
    // The newest row is the last one added, 6000 + 119 = 6119, and it is listed first.
    QCOMPARE(listed(w).first(), qint64(6119));
    // No message was shown at any point in the search.
    QVERIFY(asked.isEmpty());
    w.closeWithoutQuestion();
}

void TestJournalWindow::totalsAndExportOfARange()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QList<Asked> asked;
    w.setAskFunction(answerYes(asked));
    addRow(w, 7001, "Ольга С -> Азамат У", QDate(2026, 11, 30));
    addRow(w, 7002, "Anna; \"Smith\" -> Иванова О", QDate(2026, 12, 1));
    addRow(w, 7003, "Пётр -> Павел", QDate(2026, 12, 2));
    // The range covers 1 and 2 December and leaves out the row of 30 November.
    widget<QDateEdit>(w, "searchFrom")->setDate(QDate(2026, 12, 1));
    widget<QDateEdit>(w, "searchTo")->setDate(QDate(2026, 12, 2));

    widget<QPushButton>(w, "totalsButton")->click();
    // The totals appear as a single message through the ask function.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, QStringLiteral("Итоги с 01.12.2026 по 02.12.2026"));
    QVERIFY2(asked.at(0).text.contains("<td>Contact</td><td align=\"right\">2</td>"),
             qPrintable(asked.at(0).text));
    QVERIFY2(asked.at(0).text.contains("Без фискального признака: 2"),
             qPrintable(asked.at(0).text));
    // Quotes in a client name are HTML-escaped in the totals text.
    QVERIFY(asked.at(0).text.contains("Anna; &quot;Smith&quot;"));

    const QString path = world.root() + "/day.csv";
    QString suggested;
    // Stands in for the save dialog: it keeps the suggested name and returns the chosen path.
    w.findChild<JournalSearchBar *>()->setExportPathFunction([&](const QString &name) {
        suggested = name;
        return path;
    });
    widget<QPushButton>(w, "exportButton")->click();
    // The suggested name carries both ends of the range as yyyyMMdd.
    QCOMPARE(suggested, QStringLiteral("ostrel-20261201-20261202.csv"));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).text, "Операции записаны в " + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, and nothing after the last CRLF
    // The first line starts with the UTF-8 byte order mark, then the header's first column; fields
    // are separated by semicolons.
    QVERIFY(lines.at(0).startsWith("\xEF\xBB\xBFid;"));
    // The row of 7002 has journal id 2, the amount uses a decimal comma, and the name containing a
    // semicolon and quotes is wrapped in quotes with the inner ones doubled.
    QVERIFY(lines.at(1).startsWith("2;Contact;7002;7002;01.12.2026;1515,50;\"Anna; \"\"Smith\"\""));
    QVERIFY(lines.at(2).startsWith("3;Contact;7003;"));

    // A file that cannot be written is said, not passed over.
    w.findChild<JournalSearchBar *>()->setExportPathFunction(
            [&](const QString &) -> QString { return world.root() + "/no/such/folder/day.csv"; });
    // The chosen path lies under folders that do not exist, so the file cannot be opened for
    // writing.
    widget<QPushButton>(w, "exportButton")->click();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(2).icon, QMessageBox::Warning);
    QVERIFY(asked.at(2).text.contains("не записан"));
    w.closeWithoutQuestion();
}

void TestJournalWindow::exportedNamesAreNeverFormulas()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QList<Asked> asked;
    w.setAskFunction(answerYes(asked));
    // Client texts starting with = and with @, which a spreadsheet would read as formulas.
    const QString link = "=HYPERLINK(\"http://x.example/\",\"Нажмите\")";
    addRow(w, 7001, link, QDate(2026, 12, 1));
    addRow(w, 7002, "@SUM(1+1)", QDate(2026, 12, 1));
    widget<QDateEdit>(w, "searchFrom")->setDate(QDate(2026, 12, 1));
    widget<QDateEdit>(w, "searchTo")->setDate(QDate(2026, 12, 1));
    const QString path = world.root() + "/day.csv";
    w.findChild<JournalSearchBar *>()->setExportPathFunction([&](const QString &) { return path; });
    widget<QPushButton>(w, "exportButton")->click();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).text, "Операции записаны в " + path);
    QString error;
    // Read back with a CSV parser so the quoting is undone before fields are compared.
    const QList<QStringList> records = CsvReader::parseFile(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The header plus the two rows of the day.
    QCOMPARE(records.size(), 3);
    // Column 6 holds the client text, exported with a leading apostrophe.
    QCOMPARE(records.at(1).value(6), "'" + link);
    QCOMPARE(records.at(2).value(6), QStringLiteral("'@SUM(1+1)"));
    QCOMPARE(records.at(2).value(5), QStringLiteral("1515,50")); // a number stays one
    w.closeWithoutQuestion();
}

void TestJournalWindow::exportNeverReplacesTheJournal()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QList<Asked> asked;
    w.setAskFunction(answerYes(asked));
    addRow(w, 7001, "Пётр -> Павел", QDate(2026, 12, 1));
    // The export is pointed at the journal file itself.
    const QString journal = JournalStore::journalFile();
    // The dialog's own question about replacing a file was answered Yes.
    w.findChild<JournalSearchBar *>()->setExportPathFunction(
            [&](const QString &) { return journal; });
    widget<QPushButton>(w, "exportButton")->click();
    QCOMPARE(asked.size(), 1);
    // The export is refused with a warning, and the file still begins with SQLite's header, so it
    // was not overwritten.
    QCOMPARE(asked.at(0).icon, QMessageBox::Warning);
    QVERIFY2(asked.at(0).text.contains("файл журнала или его копия"), qPrintable(asked.at(0).text));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(16).startsWith("SQLite format 3"));
    w.closeWithoutQuestion();
}

void TestJournalWindow::everyCommandHasItsKey()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QStringList keys;
    // Only actions with text that sit on some widget are checked; separators and the actions that
    // hold submenus are skipped.
    for (QAction *a : w.findChildren<QAction *>()) {
        if (a->isSeparator() || a->menu() || a->text().isEmpty()
            || !(a->associatedWidgets().size() > 0))
            continue;
        // Every command of the tool bar and the menus: a key, named in its tool tip.
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
        const QString key = a->shortcut().toString(QKeySequence::NativeText);
        // The tool tip ends with the key in parentheses, written in the platform's native form.
        QVERIFY2(a->toolTip().endsWith("(" + key + ")"), qPrintable(a->toolTip()));
        // No two of these commands share a key.
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys << key;
    }
    QVERIFY(keys.size() >= 16);
    // The reports and the new shift take Ctrl+Shift.
    for (const char *name : {"action_XReport", "action_ZReport", "action_NewSession"})
        QVERIFY(w.findChild<QAction *>(name)->shortcut().toString().startsWith("Ctrl+Shift+"));
    // The menus have mnemonics, and every tool bar command is in one.
    QCOMPARE(w.findChild<QMenu *>("menu")->title(), QStringLiteral("&Управление"));
    QCOMPARE(w.findChild<QMenu *>("menu_2")->title(), QStringLiteral("&Касса"));
    // The actions of both menus together; each tool bar action other than a separator must be
    // among them.
    QList<QAction *> inMenus
            = w.findChild<QMenu *>("menu")->actions() + w.findChild<QMenu *>("menu_2")->actions();
    for (QAction *a : w.findChild<QToolBar *>("toolBar")->actions())
        QVERIFY2(a->isSeparator() || inMenus.contains(a), qPrintable(a->objectName()));
    w.closeWithoutQuestion();
}

void TestJournalWindow::aDayWithoutTheMouse()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    QList<Asked> asked;
    w.setAskFunction(answerYes(asked));
    const QString csv = world.root() + "/day.csv";
    w.findChild<JournalSearchBar *>()->setExportPathFunction(
            [&csv](const QString &) { return csv; });
    // The rows are dated today, and the export below, with no range set, writes all three of them.
    const QDate today = QDate::currentDate();
    for (int reference = 8001; reference <= 8003; ++reference)
        addRow(w, reference, "Сидорова А В -> Каримов Р Ш", today);
    w.slotUpdateModel();
    // The window must be shown and active for key clicks to reach its shortcuts.
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The first 12 characters of each print task file in name order, enough to tell the report
    // tasks apart.
    const auto tasks = [&world] {
        QStringList contents;
        const QDir shared(world.shared());
        for (const QString &name : shared.entryList({"print-*.txt"}, QDir::Files, QDir::Name)) {
            QFile f(shared.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                contents << QString::fromUtf8(f.readAll()).left(12);
        }
        return contents;
    };
    const auto key = [&w](int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // Keys go to the focused widget, or to the window when nothing has focus, as a real key
        // press would.
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(to, Qt::Key(key), modifiers);
    };

    // Find the operation by its number, then print, return and slip it.
    key(Qt::Key_F);
    // Ctrl+F puts the focus in the search field.
    QCOMPARE(QApplication::focusWidget(), w.findChild<QLineEdit *>("searchField"));
    QTest::keyClicks(QApplication::focusWidget(), "8002");
    key(Qt::Key_Return, Qt::NoModifier);
    QCOMPARE(widget<QTableView>(w, "tv")->model()->rowCount(), 1);
    // Return both searches and moves the focus to the table, so the next shortcuts act on the
    // found row.
    QCOMPARE(QApplication::focusWidget(), widget<QTableView>(w, "tv"));
    key(Qt::Key_P);
    QTRY_COMPARE(tasks().size(), 1);
    key(Qt::Key_R);
    QTRY_COMPARE(tasks().size(), 2);
    // Only the return asked a question; printing did not.
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.at(0).text.contains("ВОЗВРАТА"));
    key(Qt::Key_L);
    QTRY_COMPARE(tasks().size(), 3);
    // The reports, the Z report after its question.
    key(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(tasks().size(), 4);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(tasks().size(), 5);
    // The Z report asked a question; the X report did not.
    QCOMPARE(asked.size(), 2);
    // QStringList::contains matches whole entries, so the two report files hold exactly x; and z;.
    QVERIFY(tasks().contains("x;") && tasks().contains("z;"));
    // Esc leaves the search; the day's export.
    key(Qt::Key_F);
    // Ctrl+F first moves the focus back to the search, where Esc clears it and brings back the
    // full list.
    key(Qt::Key_Escape, Qt::NoModifier);
    QCOMPARE(widget<QTableView>(w, "tv")->model()->rowCount(), 3);
    key(Qt::Key_E);
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(2).text, "Операции записаны в " + csv);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Four CRLF: the header and the three rows of the day.
    QCOMPARE(file.readAll().count("\r\n"), 4);
    w.closeWithoutQuestion();
}

void TestJournalWindow::layoutStaysAcrossRefreshesAndStarts()
{
    TestWorld world;
    prepare(world);
    // The installer's settings file as it was before any window ran, empty when it cannot be read,
    // to show later that the window left it alone.
    const QString settingsBefore = [] {
        QFile f("unistream_converter.ini");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    QRect placed;
    {
        MainWindow w;
        addRow(w, 7730021, "Ольга С -> Азамат У", QDate(2026, 12, 1));
        w.slotUpdateModel();
        QTableView *view = widget<QTableView>(w, "tv");
        // Numbers are whole, amounts have two decimals.
        for (int column : {2, 3, 5})
            QVERIFY2(view->columnWidth(column)
                             >= static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column),
                     qPrintable(QString::number(column)));
        // The table shows the amount with a decimal point and two places, unlike the comma used in
        // the export.
        QCOMPARE(view->model()->index(0, 5).data().toString(), QStringLiteral("1515.50"));

        w.showNormal();
        w.setGeometry(40, 50, 1010, 640);
        placed = w.geometry();
        // Column 6 is widened by hand to 333 pixels; adding a row and refreshing must keep that
        // width.
        view->horizontalHeader()->resizeSection(6, 333);
        addRow(w, 7730022, "Пётр -> Павел", QDate(2026, 12, 1));
        w.slotUpdateModel(); // a new operation: the cashier's width stays
        QCOMPARE(view->columnWidth(6), 333);
        QVERIFY(view->isColumnHidden(7));
        w.closeWithoutQuestion();
    }
    // A second window reads the saved layout back: column width, hidden columns and window size.
    MainWindow again;
    again.show();
    QTableView *view = widget<QTableView>(again, "tv");
    QCOMPARE(view->columnWidth(6), 333);
    QVERIFY(view->isColumnHidden(0) && view->isColumnHidden(7));
    // Only the size is compared; the position is not checked.
    QCOMPARE(again.geometry().size(), placed.size());
    // Beside the journal, not in the installer's file.
    QVERIFY(QFile::exists(JournalStore::journalFolder() + "/window.ini"));
    // For the desk's user alone, like the journal.
    QCOMPARE(QFileInfo(JournalStore::journalFolder() + "/window.ini").permissions()
                     & QFileDevice::Permissions(0x0077),
             QFileDevice::Permissions());
    QFile settings("unistream_converter.ini");
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // The installer's file is byte for byte what it was before the windows ran.
    QCOMPARE(QString::fromUtf8(settings.readAll()), settingsBefore);
    again.closeWithoutQuestion();
}

void TestJournalWindow::newRowsComeIntoView_data()
{
    QTest::addColumn<bool>("chosenLately");
    QTest::newRow("a row chosen lately stays") << true;
    QTest::newRow("a row chosen long ago gives way") << false;
}

void TestJournalWindow::newRowsComeIntoView()
{
    QFETCH(bool, chosenLately);
    TestWorld world;
    prepare(world);
    MainWindow w;
    // The choice hold is how long a recent selection is kept when rows arrive: 60000 ms keeps it,
    // 200 ms lets it lapse.
    w.findChild<WindowLayout *>()->setChoiceHold(chosenLately ? 60000 : 200);
    for (int reference = 9001; reference <= 9003; ++reference)
        addRow(w, reference, "Пётр -> Павел", QDate(2026, 12, 1));
    w.slotUpdateModel();
    QTableView *view = widget<QTableView>(w, "tv");
    view->selectRow(2); // the cashier chooses the oldest
    QElapsedTimer since;
    since.start();
    if (!chosenLately)
        QTRY_VERIFY(since.elapsed() > 300);
    addRow(w, 9004, "Новый -> Клиент", QDate(2026, 12, 1));
    w.slotUpdateModel();
    // Transfer number of the current row after the refresh: the chosen 9001 while the hold lasts,
    // otherwise the new 9004.
    const qint64 selected = view->model()->index(view->currentIndex().row(), 2).data().toLongLong();
    QCOMPARE(selected, chosenLately ? qint64(9001) : qint64(9004));
    w.closeWithoutQuestion();
}

void TestJournalWindow::rowShowsItsStateWhenSelected()
{
    TestWorld world;
    prepare(world);
    MainWindow w;
    addRow(w, 9101, "Пётр -> Павел", QDate(2026, 12, 1));
    addRow(w, 9102, "Пётр -> Павел", QDate(2026, 12, 1));
    // Journal row 2, number 9102, is marked printed; row 1 stays unprinted.
    w.workerThread()->slotMarkCheckAsPrinted(2, true);
    w.slotUpdateModel();
    QTableView *view = widget<QTableView>(w, "tv");
    view->selectRow(0);
    // The marker before the provider keeps the row's colour under the selection's.
    const auto marker = [view](int row) {
        const QIcon icon
                = qvariant_cast<QIcon>(view->model()->index(row, 1).data(Qt::DecorationRole));
        // Pixel at the centre of the 12x12 icon drawn in its Selected mode.
        return icon.pixmap(12, 12, QIcon::Selected).toImage().pixelColor(6, 6);
    };
    // The newest row, printed and selected, keeps its green marker; the unprinted row below keeps
    // red.
    QCOMPARE(marker(0), QColor(171, 240, 148));
    QCOMPARE(marker(1), QColor(244, 105, 105));
    // Only column 1 carries the marker; column 2 has no decoration.
    QVERIFY(!view->model()->index(0, 2).data(Qt::DecorationRole).isValid());
    w.closeWithoutQuestion();
}

void TestJournalWindow::toolBarHidesNoCommand_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("texts");
    // At 1024 the buttons show icons only; at 1600 the text goes under the icons.
    QTest::newRow("1024") << 1024 << false;
    QTest::newRow("1600") << 1600 << true;
}

void TestJournalWindow::toolBarHidesNoCommand()
{
    QFETCH(int, width);
    QFETCH(bool, texts);
    TestWorld world;
    prepare(world);
    MainWindow w;
    w.showNormal();
    w.resize(width, 700);
    // QTRY waits for the resize to take effect, since the window system may apply it later.
    QTRY_COMPARE(w.width(), width);
    auto *bar = w.findChild<QToolBar *>("toolBar");
    QTRY_COMPARE(bar->width(), width);
    QCOMPARE(bar->toolButtonStyle(), texts ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (QAction *a : bar->actions()) {
        if (a->isSeparator())
            continue;
        QWidget *button = bar->widgetForAction(a);
        // Each button exists, is visible and lies within the bar, so no command is pushed out of
        // the bar at either width.
        QTRY_VERIFY2(button && button->isVisible(), qPrintable(a->objectName()));
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(a->objectName()));
    }
    w.closeWithoutQuestion();
}

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
