/*
 * Checks that the texts shown by the search bar, the health line, the window menus and the
 * command-line parser all go through Qt's translation lookup. Before each test function a
 * translator is installed that answers every lookup in the "Texts" context with the source text
 * wrapped in ⟦ and ⟧, and answers nothing for any other context. A text built without a
 * translation call, or under another context, therefore stays unmarked. Each test builds a widget
 * or parses arguments, collects the strings a cashier would read and requires every one of them to
 * carry the mark.
 */
#include "base/commandline.h"
#include "ui/healthline.h"
#include "ui/journalsearchbar.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>
#include <QtTest>

namespace {
// What a translation file gives: every text of the program's context, here marked so that a
// text that bypasses the translation shows.
class MarkingTranslator : public QTranslator
{
public:
    // Any context other than "Texts" gets a null string, which the application takes as no
    // translation, so its source text comes through unmarked and the check fails.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "Texts") != 0)
            return QString();
        return QStringLiteral("⟦") + QString::fromUtf8(sourceText) + QStringLiteral("⟧");
    }
    // Reports itself as not empty even though no file is loaded, so it counts as a loaded
    // translation.
    bool isEmpty() const override { return false; }
};

// A text counts as translated when it holds the opening mark anywhere, so a translated pattern
// with inserted values or paths still passes.
bool marked(const QString &text)
{
    return text.contains(QStringLiteral("⟦"));
}
} // namespace

// Every text the cashier reads goes through the translation: a translation file changes the
// window and the console without a code change.
class TestTexts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchBar();
    void healthLine_data();
    void healthLine();
    void menus();
    void commandLine_data();
    void commandLine();

private:
    // There is one translator for the whole test object: init installs it before each test
    // function and cleanup removes it afterwards, so it is never installed twice.
    MarkingTranslator m_translator;
};

void TestTexts::init()
{
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestTexts::cleanup()
{
    QCoreApplication::removeTranslator(&m_translator);
}

void TestTexts::searchBar()
{
    // The bar is given a message-box function that returns Ok without showing anything, so no
    // dialog can block the run.
    JournalSearchBar bar([](QMessageBox::Icon, const QString &, const QString &,
                            QMessageBox::StandardButtons) { return QMessageBox::Ok; },
                         nullptr);
    // Showing a count makes the labels hold their count wording as well.
    bar.showCount(3);
    QStringList texts;
    for (const QAbstractButton *b : bar.findChildren<QAbstractButton *>())
        texts << b->text() << b->toolTip();
    for (const QLabel *l : bar.findChildren<QLabel *>())
        texts << l->text();
    for (const QLineEdit *e : bar.findChildren<QLineEdit *>()) {
        if (!e->placeholderText().isEmpty())
            texts << e->placeholderText();
    }
    for (const QAction *a : bar.commands())
        texts << a->text();
    // Buttons without a tooltip and unset texts give empty strings; these are dropped so that only
    // present texts are checked.
    texts.removeAll(QString());
    // At least 12 texts must remain, so a bar whose widgets lost their texts cannot pass on a
    // short or empty list.
    QVERIFY(texts.size() >= 12);
    for (const QString &text : qAsConst(texts))
        QVERIFY2(marked(text), qPrintable(text));
}

void TestTexts::healthLine_data()
{
    QTest::addColumn<DeskHealth>("health");
    QTest::newRow("nothing looked at") << DeskHealth();
    DeskHealth ok;
    // All checks have run and the settings file was found; the paths start with '/', which the tip
    // check skips as names rather than texts.
    ok.transfersChecked = ok.folderChecked = ok.settingsChecked = ok.settingsFound = true;
    ok.folder = QStringLiteral("/shared");
    ok.settingsFile = QStringLiteral("/settings.ini");
    ok.journalFile = QStringLiteral("/journal.sqlite");
    QTest::newRow("in order") << ok;
    // Starts from the healthy state and sets an error for each part plus two waiting receipts, the
    // oldest of them an hour old.
    DeskHealth failing = ok;
    failing.transfersError = QStringLiteral("refused");
    failing.folderError = QStringLiteral("gone");
    failing.settingsError = QStringLiteral("broken");
    failing.backupError = QStringLiteral("full");
    failing.waitingReceipts = 2;
    failing.oldestWaiting = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QTest::newRow("failing, receipts waiting") << failing;
    DeskHealth defaults = ok;
    defaults.settingsFound = false;
    defaults.journalError = QStringLiteral("malformed");
    QTest::newRow("defaults, journal refused") << defaults;
}

void TestTexts::healthLine()
{
    QFETCH(DeskHealth, health);
    HealthLine line;
    line.setAnswerWait(1000);
    line.showHealth(health);
    const QList<QLabel *> parts = line.findChildren<QLabel *>();
    // The line is exactly four labels, and each one's accessible name must be marked.
    QCOMPARE(parts.size(), 4);
    for (const QLabel *part : parts) {
        QVERIFY2(marked(part->accessibleName()), qPrintable(part->accessibleName()));
        // Each line of a tip is a text of its own, but for the paths it names.
        const QString tip = part->toolTip();
        // A tip is checked line by line; a line starting with '/' is one of the paths from the
        // data rows and is skipped.
        for (const QString &line : tip.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1Char('/')))
                QVERIFY2(marked(line), qPrintable(tip));
        }
    }
}

void TestTexts::menus()
{
    QMainWindow window;
    // The titles and object names given here are unmarked, so any mark seen after
    // WindowKeys::apply can only come from apply.
    QMenu *control = window.menuBar()->addMenu(QStringLiteral("control"));
    control->setObjectName(QStringLiteral("menu"));
    QMenu *cash = window.menuBar()->addMenu(QStringLiteral("cash"));
    cash->setObjectName(QStringLiteral("menu_2"));
    WindowKeys::apply(&window, {});
    QVERIFY2(marked(control->title()), qPrintable(control->title()));
    QVERIFY2(marked(cash->title()), qPrintable(cash->title()));
}

void TestTexts::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row is a misspelt option, a stray word, --force alone, --export with too few arguments,
    // with a non-date or with reversed dates, or --help; in every case the parser's message must
    // be marked.
    QTest::newRow("unknown option") << QStringList {"ostrel", "--exprot"};
    QTest::newRow("stray argument") << QStringList {"ostrel", "stray"};
    QTest::newRow("force alone") << QStringList {"ostrel", "--force"};
    QTest::newRow("export without file") << QStringList {"ostrel", "--export", "2024-01-01"};
    QTest::newRow("export, no date") << QStringList {"ostrel", "--export", "x", "2024-01-01", "f"};
    QTest::newRow("export, reversed")
            << QStringList {"ostrel", "--export", "2024-02-01", "2024-01-01", "f"};
    QTest::newRow("help") << QStringList {"ostrel", "--help"};
}

void TestTexts::commandLine()
{
    QFETCH(QStringList, arguments);
    const CommandLine line = CommandLine::parse(arguments);
    QVERIFY2(marked(line.text()), qPrintable(line.text()));
}

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
