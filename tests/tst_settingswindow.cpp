/*
 * Qt Test cases for the XSettings settings window. Each test builds a TestWorld, may seed keys
 * with writeSettings, then constructs the window and finds its child widgets by object name. It
 * drives the window through showSettings, Save, Close and the local-database clear button. The
 * resulting ini file is then checked through a fresh XSettings reader, its raw bytes or QSettings.
 * The window's message boxes are swapped for injected ask and notify functions that record each
 * title and text as a Notice, so no dialog blocks the run.
 */
#include "filesizelimit.h"
#include "settings/xsettings.h"
#include "testworld.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {
// Looks the widget up by object name and type; qFatal stops the whole run when none matches, so a
// renamed or retyped form field fails at once rather than handing back a null pointer.
template<typename T>
T *field(XSettings &w, const char *name)
{
    T *child = w.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no field %s", name);
    return child;
}

void clickButton(XSettings &w, QDialogButtonBox::StandardButton which)
{
    // Relies on the box holding the requested standard button; formAsBuilt checks that it carries
    // exactly Save and Close.
    field<QDialogButtonBox>(w, "buttonBox")->button(which)->click();
}

QByteArray fileBytes()
{
    QFile f(QStringLiteral("unistream_converter.ini"));
    // Reads the ini in the current directory; a missing file or a directory at that path gives an
    // empty array, so before/after byte comparisons also cover the folder-in-place case.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Notice
{
    QString title;
    QString text;
};

// Remembers what the window told the cashier.
XSettings::NotifyFunction noteInto(QList<Notice> &notices)
{
    // The list is captured by reference and must stay alive for as long as the window may call
    // this function.
    return [&notices](QWidget *, const QString &title, const QString &text) {
        notices.append({title, text});
    };
}
// Answers the window's questions with answer and remembers them.
XSettings::AskFunction answerWith(QMessageBox::StandardButton answer, QList<Notice> &asked)
{
    return [answer, &asked](QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                            QMessageBox::StandardButtons buttons) {
        asked.append({title, text});
        // Gives the chosen answer only when the window offered that button, otherwise Ok: answer
        // Yes against Yes|No returns Yes, against Ok alone returns Ok.
        return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
    };
}
} // namespace

// Each slot builds its own TestWorld, so no state carries from one test to the next; the _data
// slots feed rows to the slot of the same name.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void formAsBuilt();
    void openingCreatesSharedFolder();
    void splitKassirForcesUserZero();
    void uncheckingSplitKeepsZero();
    void closeDropsEdits();
    void saveWritesFields();
    void clearButtonSavesThenClears();
    void untouchedFieldsKeepStoredValues_data();
    void untouchedFieldsKeepStoredValues();
    void advancedStartNumberSurvivesSave();
    void failedSaveKeepsWindowOpen_data();
    void failedSaveKeepsWindowOpen();
    void unreadableFileOpensAsDefaults();
};

void TestSettingsWindow::formAsBuilt()
{
    TestWorld world;
    XSettings w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(w.windowModality(), Qt::ApplicationModal);
    QCOMPARE(w.size(), QSize(958, 618));
    auto *tabs = field<QTabWidget>(w, "tabWidget");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Общие настройки"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Настройки Unistream"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Настройки Contact"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("Настройки данных для ЧП"));
    QCOMPARE(field<QDialogButtonBox>(w, "buttonBox")->standardButtons(),
             QDialogButtonBox::Save | QDialogButtonBox::Close);
    // Spin box maxima: start number 999999, cashier id 99, tax number 4; values stored beyond them
    // are covered in untouchedFieldsKeepStoredValues.
    QCOMPARE(field<QSpinBox>(w, "sbStartCheckNum")->maximum(), 999999);
    QCOMPARE(field<QSpinBox>(w, "sbUserId")->maximum(), 99);
    QCOMPARE(field<QSpinBox>(w, "sbNalogNum")->maximum(), 4);
    QCOMPARE(field<QDoubleSpinBox>(w, "sbCommisionAgent")->maximum(), 99.99);
    // Six decimals: saving never rounds a rate the file holds.
    QCOMPARE(field<QDoubleSpinBox>(w, "sbCommisionAgent")->decimals(), 6);
    QCOMPARE(field<QDoubleSpinBox>(w, "sbCommisionAgentContact")->decimals(), 6);
    QVERIFY(!field<QCheckBox>(w, "cbIsSingleApp")->isEnabled());
    QVERIFY(field<QCheckBox>(w, "cbIsSingleApp")->isChecked()); // always refused, not a choice
    QCOMPARE(field<QLineEdit>(w, "lePasswordDB")->echoMode(), QLineEdit::Password);
    QCOMPARE(field<QPushButton>(w, "pushButton")->text(),
             QStringLiteral("Очистить локальную базу"));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Construction alone leaves the window hidden; only showSettings shows it.
    QVERIFY(w.isHidden());
}

void TestSettingsWindow::openingCreatesSharedFolder()
{
    TestWorld world;
    const QString path = world.root() + QStringLiteral("/new/shared folder");
    world.writeSettings({{QStringLiteral("Base/path"), path}});
    XSettings w;
    // Construction does not touch the folder; showSettings creates it, including the missing
    // parent "new" and a name with a space.
    QVERIFY(!QDir(path).exists());
    w.showSettings();
    QVERIFY(QDir(path).exists());
    QCOMPARE(field<QLineEdit>(w, "lePath")->text(), path);
    QVERIFY(w.isVisible());
}

void TestSettingsWindow::splitKassirForcesUserZero()
{
    TestWorld world;
    world.writeSettings(
            {{QStringLiteral("Base/splitKassir"), true}, {QStringLiteral("Base/userId"), 5}});
    XSettings w;
    w.showSettings();
    // With split mode stored, the stored id 5 is shown as 0 with the box disabled, and Save then
    // writes 0 back to the file.
    QCOMPARE(field<QSpinBox>(w, "sbUserId")->value(), 0);
    QVERIFY(!field<QSpinBox>(w, "sbUserId")->isEnabled());
    clickButton(w, QDialogButtonBox::Save);
    XSettings reader;
    QCOMPARE(reader.getUserId(), 0);
    QVERIFY(reader.getSplitKassir());
}

void TestSettingsWindow::uncheckingSplitKeepsZero()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/userId"), 5}});
    XSettings w;
    w.showSettings();
    auto *split = field<QCheckBox>(w, "cbSplitKassir");
    auto *user = field<QSpinBox>(w, "sbUserId");
    QCOMPARE(user->value(), 5);
    // Checking split zeroes the id and disables the box; unchecking re-enables it but leaves 0
    // rather than bringing back 5.
    split->click();
    QCOMPARE(user->value(), 0);
    QVERIFY(!user->isEnabled());
    split->click();
    QVERIFY(user->isEnabled());
    QCOMPARE(user->value(), 0);
}

void TestSettingsWindow::closeDropsEdits()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("SlipPrint/INN"), QStringLiteral("7701")}});
    // Raw bytes are taken before the window opens so Close can be shown to leave the file
    // byte-for-byte unchanged.
    const QByteArray before = fileBytes();
    XSettings w;
    QSignalSpy left(&w, &XSettings::sigExitFromDialog);
    w.showSettings();
    field<QLineEdit>(w, "leINN")->setText(QStringLiteral("9999"));
    field<QSpinBox>(w, "sbStartCheckNum")->setValue(77);
    clickButton(w, QDialogButtonBox::Close);
    QVERIFY(w.isHidden());
    QCOMPARE(left.size(), 1);
    QCOMPARE(fileBytes(), before);
    // Reopening reloads from the file: INN returns to 7701 and the unseeded start number to 0.
    w.showSettings();
    QCOMPARE(field<QLineEdit>(w, "leINN")->text(), QStringLiteral("7701"));
    QCOMPARE(field<QSpinBox>(w, "sbStartCheckNum")->value(), 0);
}

void TestSettingsWindow::saveWritesFields()
{
    TestWorld world;
    XSettings w;
    QSignalSpy left(&w, &XSettings::sigExitFromDialog);
    w.showSettings();
    // Defaults on an empty file: commission printed on the fiscal register, automatic receipt off.
    QVERIFY(field<QCheckBox>(w, "cbPrintComissionOnFR")->isChecked());
    QVERIFY(!field<QCheckBox>(w, "cbAutoPrintCheck")->isChecked());
    // Leading and trailing spaces check that Save stores the text untrimmed.
    field<QLineEdit>(w, "leAddress")->setText(QStringLiteral(" г. Москва "));
    field<QCheckBox>(w, "cbAutoPrintSlip")->setChecked(true);
    field<QCheckBox>(w, "cbAutoPrintCheck")->setChecked(true);
    field<QDoubleSpinBox>(w, "sbCommisionAgentContact")->setValue(1.25);
    field<QLineEdit>(w, "lePasswordDB")->setText(QStringLiteral("s3cret"));
    clickButton(w, QDialogButtonBox::Save);
    QVERIFY(w.isHidden());
    QCOMPARE(left.size(), 1);

    XSettings reader;
    const XSettings::Values v = reader.snapshot();
    QCOMPARE(v.Address, QStringLiteral(" г. Москва "));
    QVERIFY(v.IsAutoSlip);
    QVERIFY(v.autoCheck);
    QCOMPARE(v.comissionContact, 1.25);
    QCOMPARE(v.passwordDB, QStringLiteral("s3cret"));
    // The untouched tax number reads back as 4.
    QCOMPARE(v.nalogNum, 4);
    // The saved file must carry no group or other read bits, since it holds the database password.
    QCOMPARE(QFile::permissions(QStringLiteral("unistream_converter.ini"))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestSettingsWindow::clearButtonSavesThenClears()
{
    TestWorld world;
    XSettings w;
    bool savedBeforeClear = false;
    // Runs during the sigClearDB emission and reads the file through a fresh reader, so it proves
    // that 4321 was on disk before the clear signal fired.
    connect(&w, &XSettings::sigClearDB, [&] {
        XSettings reader;
        savedBeforeClear = reader.getStartSlipNum() == 4321;
    });
    QSignalSpy clear(&w, &XSettings::sigClearDB);
    QList<Notice> asked;
    w.setAskFunction(answerWith(QMessageBox::No, asked));
    w.showSettings();
    field<QSpinBox>(w, "sbStartCheckNum")->setValue(4321);

    // Asked first: "No" neither saves nor clears.
    field<QPushButton>(w, "pushButton")->click();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, QStringLiteral("Очистка локальной базы"));
    // The question quotes the start number being edited, not the stored one.
    QVERIFY2(asked.at(0).text.contains("после транзакции №4321"), qPrintable(asked.at(0).text));
    QCOMPARE(clear.size(), 0);
    // After "No" the file still holds the default 0.
    QCOMPARE(XSettings().getStartSlipNum(), 0);

    w.setAskFunction(answerWith(QMessageBox::Yes, asked));
    field<QPushButton>(w, "pushButton")->click();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(clear.size(), 1);
    QVERIFY(savedBeforeClear);
    // Unlike Save, the clear path leaves the window open.
    QVERIFY(w.isVisible());
}

void TestSettingsWindow::untouchedFieldsKeepStoredValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    // Each value is one the form cannot hold as stored; a Save with no edits must still write it
    // back unchanged, e.g. 1500000 stays 1500000 rather than becoming 999999.
    QTest::newRow("start number above range") << "Base/startSlipNum" << QVariant(1500000);
    QTest::newRow("negative cashier") << "Base/userId" << QVariant(-1);
    QTest::newRow("tax number 6") << "Slip/nalogNum" << QVariant(6);
    QTest::newRow("contact tax number 9") << "Slip/nalogNumContact" << QVariant(9);
    QTest::newRow("commission with 3 decimals") << "Slip/comission" << QVariant(1.125);
    QTest::newRow("commission with 6 decimals") << "Slip/comission" << QVariant(0.123456);
    QTest::newRow("Contact commission with 6 decimals")
            << "Slip/comissionContact" << QVariant(1.123456);
}

void TestSettingsWindow::untouchedFieldsKeepStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    TestWorld world;
    world.writeSettings({{key, stored}});
    XSettings w;
    w.showSettings();
    clickButton(w, QDialogButtonBox::Save);
    QSettings file(QStringLiteral("unistream_converter.ini"), QSettings::IniFormat);
    // Compared as strings because the ini value reads back as text, so "1500000" matches
    // QVariant(1500000).toString().
    QCOMPARE(file.value(key).toString(), stored.toString());
}

void TestSettingsWindow::advancedStartNumberSurvivesSave()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/startSlipNum"), 1000}});
    XSettings w;
    XSettings worker;
    w.showSettings();
    worker.setStartSlipNum(1005); // the worker takes transfers while the window is open
    clickButton(w, QDialogButtonBox::Save);
    // The window loaded 1000 and nobody edited it, so Save keeps the worker's 1005 instead of
    // writing back 1000.
    QCOMPARE(worker.getStartSlipNum(), qint64(1005));

    w.showSettings();
    worker.setStartSlipNum(1010);
    field<QSpinBox>(w, "sbStartCheckNum")->setValue(900); // the cashier rewinds on purpose
    clickButton(w, QDialogButtonBox::Save);
    // An explicit edit wins: 900 replaces the worker's 1010.
    QCOMPARE(worker.getStartSlipNum(), qint64(900));
}

void TestSettingsWindow::failedSaveKeepsWindowOpen_data()
{
    QTest::addColumn<bool>("clearButton"); // otherwise Save
    QTest::addColumn<bool>("diskFull"); // otherwise a folder where the file should be
    QTest::addColumn<QString>("reason");
    // Four rows in all: Save or clear, each with a simulated full disk or a directory at the
    // file's path, plus the reason the notice must quote.
    for (const bool clear : {false, true}) {
        const char *button = clear ? "clear" : "save";
        QTest::addRow("%s, disk full", button)
                << clear << true << "нет прав на запись или нет места на диске";
        QTest::addRow("%s, folder in place", button) << clear << false << "на месте файла папка";
    }
}

void TestSettingsWindow::failedSaveKeepsWindowOpen()
{
    QFETCH(bool, clearButton);
    QFETCH(bool, diskFull);
    QFETCH(QString, reason);
    TestWorld world;
    world.writeSettings({{QStringLiteral("SlipPrint/INN"), QStringLiteral("7701")}});
    const QString file = QDir::current().absoluteFilePath("unistream_converter.ini");
    XSettings w;
    QList<Notice> notices;
    QList<Notice> asked;
    w.setAskFunction(answerWith(QMessageBox::Yes, asked));
    w.setNotifyFunction(noteInto(notices));
    QSignalSpy left(&w, &XSettings::sigExitFromDialog);
    QSignalSpy cleared(&w, &XSettings::sigClearDB);
    w.showSettings();
    field<QLineEdit>(w, "leINN")->setText(QStringLiteral("9999"));
    if (!diskFull) {
        // The ini is replaced by a directory of the same name, so the write must fail.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
    }
    // Taken after the setup, so in the directory case this is empty.
    const QByteArray before = fileBytes();
    {
        std::unique_ptr<FileSizeLimit> full;
        if (diskFull) {
            // The limit lives only inside this block, so only the first click runs under it; when
            // it cannot take effect the row is skipped with its reason.
            full = std::make_unique<FileSizeLimit>(0);
            if (!full->isActive())
                QSKIP(qPrintable(full->why()));
        }
        if (clearButton)
            field<QPushButton>(w, "pushButton")->click();
        else
            clickButton(w, QDialogButtonBox::Save);
    }
    QVERIFY(w.isVisible());
    QCOMPARE(left.size(), 0);
    QCOMPARE(cleared.size(), 0); // the journal starts over only from a saved start number
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).title, QStringLiteral("Настройки"));
    // The notice names the absolute file path and the row's reason.
    QCOMPARE(notices.at(0).text,
             "Настройки не сохранены: файл " + file + " не записан (" + reason
                     + "). Окно остаётся открытым.");
    QCOMPARE(fileBytes(), before);
    QCOMPARE(QFileInfo(file).isDir(), !diskFull);
    // The failed attempt keeps the cashier's edit in the window.
    QCOMPARE(field<QLineEdit>(w, "leINN")->text(), QStringLiteral("9999"));

    // The cause put right, the same edits are saved.
    if (!diskFull)
        QVERIFY(QDir().rmdir(file));
    if (clearButton)
        field<QPushButton>(w, "pushButton")->click();
    else
        clickButton(w, QDialogButtonBox::Save);
    // The retry adds no notice; Save emits the exit signal, while the clear button emits the clear
    // signal and keeps the window open.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(left.size(), clearButton ? 0 : 1);
    QCOMPARE(cleared.size(), clearButton ? 1 : 0);
    XSettings reader;
    // The value saved is the edit kept from the failed attempt.
    QCOMPARE(reader.snapshot().INN, QStringLiteral("9999"));
}

void TestSettingsWindow::unreadableFileOpensAsDefaults()
{
    TestWorld world;
    const QString file = QDir::current().absoluteFilePath("unistream_converter.ini");
    // 300 zero bytes make a settings file the window must treat as unreadable.
    const QByteArray zeros(300, '\0');
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(zeros), qint64(zeros.size()));
    }
    XSettings w;
    QList<Notice> notices;
    w.setNotifyFunction(noteInto(notices));
    w.showSettings();
    QVERIFY(w.isVisible());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).text,
             "Файл настроек " + file
                     + " испорчен или недоступен (внутри нулевые байты). В окне значения по "
                       "умолчанию; файл не изменится, пока вы не нажмёте «Сохранить».");
    // The window shows the default folder path.
    QCOMPARE(field<QLineEdit>(w, "lePath")->text(), QStringLiteral("C:\\Korvanta\\Checks"));
    // Not even the defaults' folder is made for it.
    QVERIFY(!QDir(QStringLiteral("C:\\Korvanta\\Checks")).exists());
    clickButton(w, QDialogButtonBox::Close);
    // Close leaves the broken file exactly as it was.
    QCOMPARE(fileBytes(), zeros);

    // Saved on purpose: the window's values replace the broken file.
    w.showSettings();
    field<QLineEdit>(w, "lePath")->setText(world.shared());
    clickButton(w, QDialogButtonBox::Save);
    QVERIFY(w.isHidden());
    // Exactly one more notice arrives between the second opening and the Save.
    QCOMPARE(notices.size(), 2);
    SettingsStore reader;
    const std::optional<SettingsStore::Values> v = reader.readableSnapshot();
    // readableSnapshot returns no value when the file cannot be parsed; readError then explains
    // why, and the message is shown if the check fails.
    QVERIFY2(v, qPrintable(reader.readError()));
    QCOMPARE(v->path, world.shared());
}

// Builds the application object and runs the private slots in declaration order.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
