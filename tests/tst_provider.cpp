/*
 * Qt Test suite for the provider helpers. It covers parsing and formatting of amounts, escaping
 * and wrapping of task commands, receipt text helpers, and slip HTML built by SlipBuilder. It also
 * covers the print task writer, its rename-without-replace primitive and the task folder rules.
 * Each slot ending in _data fills a table that QTest runs through the slot of the same name, one
 * row at a time via QFETCH. Writer tests build a fresh TestWorld per test, and use StageScope,
 * FileSizeLimit and LogCapture to force name clashes, races and a full disk. They then check that
 * no existing file is replaced and nothing is left behind. Locale tests save and restore
 * LC_NUMERIC around the calls they make.
 */
#include "base/platform.h"
#include "filesizelimit.h"
#include "logcapture.h"
#include "providers/amount.h"
#include "providers/qprinttaskwriter.h"
#include "providers/receipttext.h"
#include "providers/slipbuilder.h"
#include "providers/taskcommands.h"
#include "providers/taskfolder.h"
#include "providers/transactioninfo.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <clocale>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif
#include <cstdio>

// QTest runs every private slot below as a test function, in declaration order, and pairs each
// name_data slot with the slot called name.
class TestProvider : public QObject
{
    Q_OBJECT
private slots:
    void convStringSummToMDE_data();
    void convStringSummToMDE();
    void convLogsItsSteps();
    void number_data();
    void number();
    void numberIgnoresTheLocale();
    void percentOfKopecks_data();
    void percentOfKopecks();
    void amountOf_data();
    void amountOf();
    void wrapLine_data();
    void wrapLine();
    void wrapsFiveMegabytes();
    void taskValue_data();
    void taskValue();
    void textBlock_data();
    void textBlock();
    void fromWin1251();
    void transferTypeName_data();
    void transferTypeName();
    void slipCommandIsBase64Url();
    void recordTravelsInVariant();
    void namesInOneMillisecondDiffer();
    void writerWritesWholeTaskUnderFinalName();
    void writerReportsFailure();
    void writerNeverReplaces_data();
    void writerNeverReplaces();
    void writerLosesARaceWithoutReplacing();
    void renameWithoutReplace_data();
    void renameWithoutReplace();
    void sharedFolderNeverMade_data();
    void sharedFolderNeverMade();
    void writerLeavesNothingOnFullDisk_data();
    void writerLeavesNothingOnFullDisk();
    void taskFolder_data();
    void taskFolder();
    void slipRows_data();
    void slipRows();
};

void TestProvider::convStringSummToMDE_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<quint64>("expected");
    // Amounts come back in kopecks: "1500" is 1500 * 100 = 150000, and "1500,75" is 150000 + 75.
    QTest::newRow("whole") << "1500" << quint64(150000);
    QTest::newRow("point") << "1500.00" << quint64(150000);
    QTest::newRow("comma") << "1500,75" << quint64(150075);
    QTest::newRow("small") << "0.05" << quint64(5);
    // With a comma present, the expected value treats the comma as the separator. "1,234.56"
    // splits into "1" and "234.56", only the first two fraction characters "23" count, and the
    // result is 100 + 23 = 123.
    QTest::newRow("comma wins") << "1,234.56" << quint64(123);
    // Two separators of one kind make the input unreadable, and unreadable input gives 0 rather
    // than a partial amount.
    QTest::newRow("three parts") << "1.2.3" << quint64(0);
    QTest::newRow("empty") << "" << quint64(0);
    QTest::newRow("letters") << "abc" << quint64(0);
    // The fraction is cut to two characters, not rounded: "3456" counts as 34, so 1200 + 34 =
    // 1234.
    QTest::newRow("two fraction characters") << "12.3456" << quint64(1234);
    // The sign is the whole amount's, a single fraction digit counts tens.
    QTest::newRow("negative") << "-12.34" << quint64(qint64(-1234));
    // The sign sits on a whole part of "-0", yet it still applies to the fraction: -0.5 gives -50,
    // held as its two's complement in the unsigned column.
    QTest::newRow("negative below one") << "-0.5" << quint64(qint64(-50));
    QTest::newRow("one fraction digit") << "12.5" << quint64(1250);
    QTest::newRow("rate with one digit") << "65.5" << quint64(6550);
    QTest::newRow("comma, one digit") << "12,5" << quint64(1250);
    QTest::newRow("no fraction digits") << "12." << quint64(1200);
    QTest::newRow("no whole digits") << ".5" << quint64(50);
    QTest::newRow("blanks around") << " 12.34 " << quint64(1234);
    // A fraction of "-5" does not read as a number and counts as 0, leaving only the whole 12 *
    // 100 = 1200.
    QTest::newRow("sign in the fraction") << "12.-5" << quint64(1200);
    // Past 32 bits, exact.
    QTest::newRow("2^31 kopecks") << "21474836.48" << quint64(2147483648);
    QTest::newRow("2^32 kopecks") << "42949672.96" << quint64(4294967296);
    // 50000000000 roubles * 100 = 5000000000000 kopecks, far beyond 32 bits.
    QTest::newRow("whole past 32 bits") << "50000000000" << quint64(5000000000000);
    QTest::newRow("negative past 32 bits") << "-21474836.49" << quint64(qint64(-2147483649));
    // A whole part too large for 64 bits yields 0 instead of a wrapped value.
    QTest::newRow("past 64 bits") << "99999999999999999999" << quint64(0);
}

void TestProvider::convStringSummToMDE()
{
    QFETCH(QString, input);
    QFETCH(quint64, expected);
    // The unsigned result is compared bit for bit, so negative rows rely on the qint64-to-quint64
    // cast in the data.
    QCOMPARE(Amount::convStringSummToMDE(input), expected);
}

// The conversion prints its input, the separator it chose and both parts, and these ignoreMessage
// calls must match that debug text exactly and in order. A is the whole part already in kopecks
// (1500 * 100), and B is the fraction.
void TestProvider::convLogsItsSteps()
{
    QTest::ignoreMessage(QtDebugMsg,
                         "static quint64 QProvider::convStringSummToMDE(QString) str= \"1500,75\"");
    QTest::ignoreMessage(QtDebugMsg, "sep= \",\"");
    QTest::ignoreMessage(QtDebugMsg, "A= 150000   B= 75");
    QCOMPARE(Amount::convStringSummToMDE(QStringLiteral("1500,75")), quint64(150075));
}

void TestProvider::number_data()
{
    // Expected strings are what printf's "%g" gives with its default six significant digits.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 15.0 << "15";
    QTest::newRow("half") << 1515.5 << "1515.5";
    QTest::newRow("six digits") << 101500.0 << "101500";
    // 1234567.5 has seven digits before the point, so "%g" switches to exponent form and rounds to
    // 1.23457e+06.
    QTest::newRow("exponent") << 1234567.5 << "1.23457e+06";
    QTest::newRow("kopecks") << 1234.29 << "1234.29";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("small") << 0.0001 << "0.0001";
    // Below 1e-4 "%g" also uses exponent form, so 0.0001 prints plainly but 0.00001 does not.
    QTest::newRow("smaller") << 0.00001 << "1e-05";
    // Exact ties go to the even digit, as printf rounds the binary value.
    QTest::newRow("tie to even below") << 100000.5 << "100000";
    QTest::newRow("tie to even above") << 100001.5 << "100002";
    QTest::newRow("tie in exponent form") << 1234565.0 << "1.23456e+06";
    QTest::newRow("tie in exponent form, odd") << 1234575.0 << "1.23458e+06";
    // The result of 1.125 % of 111 kopecks, 1.24875, must print in full, not cut to fewer digits.
    QTest::newRow("agent commission 1.125 % of 111") << 1.24875 << "1.24875";
}

void TestProvider::number()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    // Each row is checked twice: against Amount::number, and against the C library's snprintf, so
    // the table cannot drift from printf's own rules.
    QCOMPARE(Amount::number(value), expected);
    // The C library's own printf in the C locale, the definition.
    const QByteArray before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    char printed[64];
    std::snprintf(printed, sizeof printed, "%g", value);
    // The locale is restored before any QCOMPARE, since a failing compare returns from the slot at
    // once.
    std::setlocale(LC_NUMERIC, before.constData());
    QCOMPARE(QString::fromLatin1(printed), expected);
}

void TestProvider::numberIgnoresTheLocale()
{
    // What the application object leaves after reading LANG=ru_RU.UTF-8: a comma for printf.
    const QByteArray before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null when the locale is not installed, and the test then cannot show
    // anything.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) {
        // The run under the Russian locale must not pass for want of it.
        if (qEnvironmentVariableIsSet("OSTREL_LOCALE_REQUIRED"))
            QFAIL("the ru_RU.UTF-8 locale is not installed (localedef makes it)");
        QSKIP("the ru_RU.UTF-8 locale is not installed here (localedef makes it)");
    }
    char printed[64];
    // printf under the Russian locale is captured first, to prove the locale really changed the
    // decimal mark before Amount::number is judged.
    std::snprintf(printed, sizeof printed, "%g", 1515.5);
    // Amount::number runs while the Russian locale is still active and must still print a point.
    const QString number = Amount::number(1515.5);
    std::setlocale(LC_NUMERIC, before.constData());
    QCOMPARE(QString::fromLatin1(printed), QStringLiteral("1515,5"));
    QCOMPARE(number, QStringLiteral("1515.5"));
}

void TestProvider::percentOfKopecks_data()
{
    // The rate is a percentage and the amount is in kopecks; the result is the share in kopecks,
    // cut toward zero.
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("one percent") << 1.0 << qint64(150000) << qint64(1500);
    QTest::newRow("two decimals") << 1.5 << qint64(20000) << qint64(300);
    // 1.125 % of 11100 is 124.875 kopecks, which truncates to 124.
    QTest::newRow("three decimals") << 1.125 << qint64(11100) << qint64(124);
    // 1.125 % of 110048300 is 1238043.375, which truncates to 1238043.
    QTest::newRow("three decimals, large") << 1.125 << qint64(110048300) << qint64(1238043);
    QTest::newRow("six decimals") << 0.123456 << qint64(100000000) << qint64(123456);
    QTest::newRow("truncated, not rounded") << 2.5 << qint64(99) << qint64(2);
    QTest::newRow("zero rate") << 0.0 << qint64(150000) << qint64(0);
    // -124.875 becomes -124, so truncation goes toward zero, not down.
    QTest::newRow("negative amount") << 1.125 << qint64(-11100) << qint64(-124);
    // 99.99 % of 2147483648 is 2147268899.6352, kept as 2147268899; the amount itself does not fit
    // in 32 bits.
    QTest::newRow("past 2^31 kopecks") << 99.99 << qint64(2147483648) << qint64(2147268899);
}

void TestProvider::percentOfKopecks()
{
    QFETCH(double, rate);
    QFETCH(qint64, amount);
    QFETCH(qint64, expected);
    QCOMPARE(Amount::percentOfKopecks(rate, amount), expected);
}

void TestProvider::amountOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("point") << "1500.75" << 1500.75;
    QTest::newRow("comma") << "1500,75" << 1500.75;
    QTest::newRow("whole") << "1500" << 1500.0;
    QTest::newRow("blanks") << " 12.5 " << 12.5;
    // Text that does not read as a number yields 0.0.
    QTest::newRow("not a number") << "abc" << 0.0;
}

void TestProvider::amountOf()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Amount::amountOf(text), expected);
}

void TestProvider::wrapLine_data()
{
    // Each row builds a run of 'a' of this length and wraps it at 34 characters.
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    const QString a = QString(34, QLatin1Char('a'));
    QTest::newRow("34 fits") << 34 << a;
    // The break token goes between pieces only, never after the last one, so 35 characters give
    // 34, the token, then one 'a'.
    QTest::newRow("35 breaks") << 35 << a + "#kkm_br#a";
    QTest::newRow("68 two pieces") << 68 << a + "#kkm_br#" + a;
    QTest::newRow("69 three pieces") << 69 << a + "#kkm_br#" + a + "#kkm_br#a";
    // An empty input stays empty, with no break token.
    QTest::newRow("empty") << 0 << QString();
}

void TestProvider::wrapLine()
{
    QFETCH(int, length);
    QFETCH(QString, expected);
    QCOMPARE(TaskCommands::wrapLine(QString(length, QLatin1Char('a')), 34), expected);
}

void TestProvider::wrapsFiveMegabytes()
{
    // A value of 5 MB from outside: wrapped in one pass, every piece in its place. It proves
    // itself by finishing; the time is printed, not judged.
    QString text(5 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i)
        text[i] = QChar(0x0410 + i % 64);
    QElapsedTimer timer;
    timer.start();
    const QString wrapped = TaskCommands::wrapLine(text, 32);
    qInfo("5 MB wrapped in %lld ms", static_cast<long long>(timer.elapsed()));

    const QStringList pieces = wrapped.split(TaskCommands::lineBreak);
    // 5242880 / 32 = 163840 pieces. A trailing break would make split return one extra, empty
    // piece, so the count also proves that no break follows the last piece.
    QCOMPARE(pieces.size(), text.size() / 32);
    for (int i = 0; i < pieces.size(); ++i) {
        // QStringView avoids copying 163840 substrings just to compare them.
        if (pieces.at(i) != QStringView(text).mid(i * 32, 32))
            QFAIL(qPrintable(QString("piece %1 is out of place").arg(i)));
    }
}

void TestProvider::taskValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("slip");
    // Cyrillic, digits, punctuation, the numero sign, dashes and guillemets pass through both
    // forms unchanged.
    QTest::newRow("ordinary") << "Иванов Иван, 8(800) №5 – «ООО»"
                              << "Иванов Иван, 8(800) №5 – «ООО»"
                              << "Иванов Иван, 8(800) №5 – «ООО»";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("line feed") << "a\nb"
                               << "a b"
                               << "a b";
    // "\r\n" is two control characters and so becomes two spaces, not one.
    QTest::newRow("carriage return") << "a\r\nb"
                                     << "a  b"
                                     << "a  b";
    // Tab, NUL, ESC and DEL each become one space, four in all.
    QTest::newRow("tab, zero, escape, delete") << QString("a\t") + QChar(0) + "\x1B\x7F" + "b"
                                               << "a    b"
                                               << "a    b";
    // C1 controls U+0085 and U+009F are replaced like the ASCII ones.
    QTest::newRow("C1 controls") << QString("a") + QChar(0x85) + QChar(0x9F) + "b"
                                 << "a  b"
                                 << "a  b";
    QTest::newRow("line and paragraph separators")
            << QString("a") + QChar(0x2028) + QChar(0x2029) + "b"
            << "a  b"
            << "a  b";
    // Semicolons become commas in both forms, since ';' separates the fields of a task command.
    QTest::newRow("semicolons") << ";a;;b;"
                                << ",a,,b,"
                                << ",a,,b,";
    // Every '#' becomes '№', so a value can never spell the #kkm_br# line-break token.
    QTest::newRow("line-break token") << "a#kkm_br#b #5"
                                      << "a№kkm_br№b №5"
                                      << "a№kkm_br№b №5";
    // Only the slip form escapes HTML, because the slip value is placed into HTML while the task
    // value is not.
    QTest::newRow("markup") << "<b>A & \"B\"</b>"
                            << "<b>A & \"B\"</b>"
                            << "&lt;b&gt;A &amp; &quot;B&quot;&lt;/b&gt;";
    // Other format characters are no line breaks.
    QTest::newRow("soft hyphen and no-break space")
            << QString("a") + QChar(0xAD) + QChar(0xA0) + "b"
            << QString("a") + QChar(0xAD) + QChar(0xA0) + "b"
            << QString("a") + QChar(0xAD) + QChar(0xA0) + "b";
}

void TestProvider::taskValue()
{
    QFETCH(QString, value);
    QFETCH(QString, task);
    QFETCH(QString, slip);
    QCOMPARE(TaskCommands::taskValue(value), task);
    // slipValue applies the task rules and then escapes markup, as the markup row shows.
    QCOMPARE(TaskCommands::slipValue(value), slip);
    // A text of lines keeps its line feeds as the lines' ends, each line under the same rule.
    if (!value.contains('\n'))
        QCOMPARE(TaskCommands::taskLines(value + "\n" + value), QStringList({task, task}));
}

void TestProvider::textBlock_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    // A block is "pm;", then each line followed by the break token, then ";"; with no lines only
    // "pm;;" remains.
    QTest::newRow("no lines") << QStringList() << "pm;;";
    QTest::newRow("two lines") << QStringList {"A", "B"} << "pm;A#kkm_br#B#kkm_br#;";
    // An empty line is kept as a bare break token, so it still takes a line on the slip.
    QTest::newRow("empty line") << QStringList {"A", "", "B"} << "pm;A#kkm_br##kkm_br#B#kkm_br#;";
    // 33 characters at width 32 wrap into 32 and 1, and the line's own break follows the second
    // piece.
    QTest::newRow("wrapped") << QStringList {QString(33, QLatin1Char('x'))}
                             << "pm;" + QString(32, QLatin1Char('x')) + "#kkm_br#x#kkm_br#;";
}

void TestProvider::textBlock()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    QCOMPARE(TaskCommands::textBlock(lines, 32), expected);
}

void TestProvider::fromWin1251()
{
    // The driver hands Windows-1251 bytes over as Latin-1 characters.
    const QByteArray cp1251("\xC8\xE2\xE0\xED\xEE\xE2 \xD1\xE5\xF0\xE3\xE5\xE9");
    QCOMPARE(ReceiptText::fromWin1251(QString::fromLatin1(cp1251)),
             QStringLiteral("Иванов Сергей"));
}

void TestProvider::transferTypeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // Types 0, 100 and 300 have their own texts; 200 and any other code, such as 7, share the
    // services text.
    QTest::newRow("0") << 0 << "Стандартный денежный перевод между физическими лицами";
    QTest::newRow("100") << 100 << "Пополнение банковского счета или электронного кошелька";
    QTest::newRow("300") << 300 << "Универсальный банковский платеж";
    QTest::newRow("200") << 200 << "Оплата услуг";
    QTest::newRow("other") << 7 << "Оплата услуг";
}

void TestProvider::transferTypeName()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QCOMPARE(ReceiptText::transferTypeName(type), text);
}

void TestProvider::slipCommandIsBase64Url()
{
    // Bytes chosen so that the standard alphabet would need "+", "/" and padding.
    const QString html = QStringLiteral("<p>Чек ~~~ ?>>></p>ё");
    // A slip command is "printSlip;", the UTF-8 of the HTML in the URL-safe Base64 alphabet, then
    // ";\n".
    const QString cmd = TaskCommands::slipCommand(html);
    QVERIFY(cmd.startsWith(QStringLiteral("printSlip;")));
    QVERIFY(cmd.endsWith(QStringLiteral(";\n")));
    // 10 is the length of "printSlip;", and 12 is that plus the two characters of ";\n", leaving
    // only the encoded text.
    const QString encoded = cmd.mid(10, cmd.size() - 12);
    QVERIFY(!encoded.contains(QLatin1Char('+')));
    QVERIFY(!encoded.contains(QLatin1Char('/')));
    QVERIFY(!encoded.contains(QLatin1Char('=')));
    // This proves the sample would indeed need '+' or '/' in the standard alphabet, so the checks
    // above could fail.
    QVERIFY(html.toUtf8().toBase64().contains('+') || html.toUtf8().toBase64().contains('/'));
    // Decoding with the URL alphabet must give the original HTML back, character for character.
    QCOMPARE(QString::fromUtf8(
                     QByteArray::fromBase64(encoded.toLatin1(), QByteArray::Base64UrlEncoding)),
             html);
}

void TestProvider::recordTravelsInVariant()
{
    // registerMetaType must run first, so that the type can be looked up by its name and match
    // qMetaTypeId.
    TransactionInfo::registerMetaType();
    QCOMPARE(QMetaType::type("TransactionInfo"), qMetaTypeId<TransactionInfo>());
    TransactionInfo r;
    // A default record has tr_id 0 and a null datetime.
    QCOMPARE(r.tr_id, quint64(0));
    QVERIFY(r.datetime.isNull());
    r.tr_id = 42;
    r.provider = QStringLiteral("Contact");
    // Storing the record in a QVariant and reading it back must keep both fields.
    const QVariant v = QVariant::fromValue(r);
    QCOMPARE(v.value<TransactionInfo>().tr_id, quint64(42));
    QCOMPARE(v.value<TransactionInfo>().provider, QStringLiteral("Contact"));
}

void TestProvider::namesInOneMillisecondDiffer()
{
    QSet<QString> names;
    // Two hundred names are made in a tight loop, most of them inside the same millisecond; the
    // six-character suffix must keep them all distinct.
    for (int i = 0; i < 200; ++i)
        names.insert(QPrintTaskWriter::makeFileName());
    QCOMPARE(names.size(), 200);
    const QRegularExpression form(QStringLiteral(
            "^print-\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}_[0-9a-z]{6}\\.txt$"));
    for (const QString &n : qAsConst(names))
        QVERIFY2(form.match(n).hasMatch(), qPrintable(n));
}

void TestProvider::writerWritesWholeTaskUnderFinalName()
{
    TestWorld world;
    const QString folder = world.shared() + QStringLiteral("/7");
    // The cashier folder "7" is made under the shared folder before any write.
    QVERIFY(TaskFolder::makeCashierFolder(world.shared(), folder));
    const QString a = QPrintTaskWriter::makeFileName();
    const QString b = QPrintTaskWriter::makeFileName();
    QVERIFY(QPrintTaskWriter::write(folder, a, QStringLiteral("x;")));
    QVERIFY(QPrintTaskWriter::write(folder, b, QStringLiteral("pm;Чек#kkm_br#;")));
    // Only the two final files may remain in the folder, with no staging file left beside them.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({a, b}));
    QFile f(folder + QLatin1Char('/') + b);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file holds the task's UTF-8 bytes exactly, with no byte-order mark in front.
    QCOMPARE(f.readAll(), QStringLiteral("pm;Чек#kkm_br#;").toUtf8()); // no byte-order mark
}

void TestProvider::writerReportsFailure()
{
    TestWorld world;
    // An empty plain file takes the place where a folder would be needed.
    QFile blocker(world.shared() + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can never be created.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("Не могу создать файл задания")));
    const QPrintTaskWriter::Result result
            = QPrintTaskWriter::write(world.shared() + QStringLiteral("/file/sub"),
                                      QStringLiteral("print-x.txt"), QStringLiteral("x;"));
    // Result converts to false on failure and carries the reason as text.
    QVERIFY(!result);
    // The reason names the full path of the task file the writer meant to create.
    QVERIFY2(result.reason.startsWith("файл задания " + world.shared()
                                      + "/file/sub/print-x.txt не создаётся: "),
             qPrintable(result.reason));
}

void TestProvider::writerNeverReplaces_data()
{
    // An empty suffix means a file with exactly the task's name.
    QTest::addColumn<QString>("there"); // what already bears the task's name
    QTest::newRow("another desk's task") << QString();
    QTest::newRow("an answer") << QStringLiteral(".answer");
    QTest::newRow("a part file being written") << QStringLiteral(".part");
}

void TestProvider::writerNeverReplaces()
{
    QFETCH(QString, there);
    TestWorld world;
    const QString name = QPrintTaskWriter::makeFileName();
    // The file already present bears the task's name, plus the row's suffix.
    const QString path = world.shared() + QLatin1Char('/') + name + there;
    QVERIFY(SampleData::writeWhole(path, "x;"));
    QPrintTaskWriter::Result result;
    bool taken = false;
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Имя задания уже занято"));
        // The scope must stay alive for the whole write; nameTaken then tells whether the writer
        // met its name already in use.
        QPrintTaskWriter::StageScope scope;
        result = QPrintTaskWriter::write(world.shared(), name, QStringLiteral("z;"));
        taken = scope.nameTaken();
    }
    QVERIFY(!result);
    QVERIFY(taken);
    // The file that was there first keeps its content, "x;", untouched.
    QCOMPARE(SampleData::readAll(path), QByteArray("x;"));
    // Hidden is included so that a leftover dot-file or part file would also show up; only the
    // original may remain.
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files | QDir::Hidden),
             QStringList({name + there}));
}

void TestProvider::writerLosesARaceWithoutReplacing()
{
    // Another desk puts a task under the same name while this one's lies whole under its part
    // name: the rename must not replace it.
    TestWorld world;
    const QString name = QPrintTaskWriter::makeFileName();
    const QString path = world.shared() + QLatin1Char('/') + name;
    QPrintTaskWriter::Result result;
    bool taken = false;
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Имя задания уже занято"));
        // The hook is called during the write with a path and a time. Only when the path is the
        // task's final path and the time is valid does it put a rival file there, returning true
        // once that file is written.
        QPrintTaskWriter::StageScope scope([&](const QString &staged, const QDateTime &written) {
            return staged == path && written.isValid()
                    && SampleData::writeWhole(path, "other desk;");
        });
        result = QPrintTaskWriter::write(world.shared(), name, QStringLiteral("z;"));
        taken = scope.nameTaken();
    }
    QVERIFY(!result);
    QVERIFY(taken);
    // The rival's content survives, so the writer's rename did not replace it.
    QCOMPARE(SampleData::readAll(path), QByteArray("other desk;"));
    // The writer's own part file is gone too: only the rival remains.
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files | QDir::Hidden), QStringList({name}));
}

void TestProvider::renameWithoutReplace_data()
{
    // An empty target means nothing bears the new name before the rename.
    QTest::addColumn<QString>("target"); // what bears the new name before the rename
    QTest::addColumn<bool>("renamed");
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("another file") << QStringLiteral("other") << false;
    // A crash between the link and the unlink of a share without rename-without-replace.
    QTest::newRow("the same file, linked") << QStringLiteral("link") << true;
}

void TestProvider::renameWithoutReplace()
{
    QFETCH(QString, target);
    QFETCH(bool, renamed);
    TestWorld world;
    const QString from = world.shared() + QStringLiteral("/print-a.txt.part");
    const QString to = world.shared() + QStringLiteral("/print-a.txt");
    QVERIFY(SampleData::writeWhole(from, "ours;"));
    if (target == QLatin1String("other"))
        QVERIFY(SampleData::writeWhole(to, "theirs;"));
    if (target == QLatin1String("link")) {
#ifdef Q_OS_WIN
        QSKIP("The program links files only where renaming cannot refuse to replace");
#else
        // link() returns 0 on success and leaves both names pointing at the same data.
        QVERIFY(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
                == 0);
#endif
    }
    bool exists = false;
    // The fourth argument reports whether the target name was already taken by another file.
    QCOMPARE(Platform::renameWithoutReplace(from, to, nullptr, &exists), renamed);
    // exists is true exactly when the rename was refused.
    QCOMPARE(exists, !renamed);
    // The target holds the moved content on success and keeps the other file's content on refusal.
    QCOMPARE(SampleData::readAll(to), renamed ? QByteArray("ours;") : QByteArray("theirs;"));
    // The source name disappears only when the rename succeeds.
    QCOMPARE(QFile::exists(from), !renamed);
}

void TestProvider::sharedFolderNeverMade_data()
{
    QTest::addColumn<bool>("sharedThere");
    QTest::newRow("shared folder there: its cashier's folder is made") << true;
    QTest::newRow("shared folder gone: nothing is made") << false;
}

void TestProvider::sharedFolderNeverMade()
{
    QFETCH(bool, sharedThere);
    TestWorld world;
    // A share that dropped, or a folder renamed away: its parent is there, it is not.
    const QString shared = world.root() + QStringLiteral("/mount/checks");
    QVERIFY(QDir().mkpath(world.root() + QStringLiteral("/mount")));
    if (sharedThere)
        QVERIFY(QDir().mkpath(shared));
    // With split on, cashier 7 gets "<shared>/7".
    const QString cashier = TaskFolder::forTask(shared, true, 7);
    // makeCashierFolder succeeds only while the shared folder exists, and never makes it.
    QCOMPARE(TaskFolder::makeCashierFolder(shared, cashier), sharedThere);
    // Passed the shared folder as its own cashier folder, it still succeeds only when the shared
    // folder exists.
    QCOMPARE(TaskFolder::makeCashierFolder(shared, shared), sharedThere);
    const QString name = QPrintTaskWriter::makeFileName();
    if (!sharedThere)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Не могу создать файл задания"));
    const QPrintTaskWriter::Result written
            = QPrintTaskWriter::write(shared, name, QStringLiteral("x;"));
    QCOMPARE(bool(written), sharedThere);
    // After a failed write, neither the shared folder nor the cashier folder exists, so nothing
    // made the missing folder along the way.
    QCOMPARE(QFileInfo::exists(shared), sharedThere);
    QCOMPARE(QFileInfo::exists(cashier), sharedThere);
}

void TestProvider::writerLeavesNothingOnFullDisk_data()
{
    QTest::addColumn<qint64>("room"); // bytes a file may hold on the disk
    QTest::addColumn<QString>("why");
    QTest::newRow("no room at all") << qint64(0) << FileSizeLimit::refusalText();
    // With room for 8 bytes, the reason gives the count written and the task's full size.
    QTest::newRow("room for part of the task") << qint64(8) << "на диск легли 8 байт из 44";
}

void TestProvider::writerLeavesNothingOnFullDisk()
{
    QFETCH(qint64, room);
    QFETCH(QString, why);
    TestWorld world;
    const QString name = QPrintTaskWriter::makeFileName();
    // The task is 44 bytes in UTF-8: each Cyrillic letter takes two bytes and the numero sign
    // three.
    const QByteArray task = QStringLiteral("pm;КАССОВЫЙ ЧЕК № 1001#kkm_br#;").toUtf8();
    QPrintTaskWriter::Result result;
    LogCapture log;
    {
        // The limit lasts only for this block, so it is lifted before the checks below.
        FileSizeLimit full(room);
        // Where the limit cannot be set, the test is skipped and full.why() says why.
        if (!full.isActive())
            QSKIP(qPrintable(full.why()));
        result = QPrintTaskWriter::write(world.shared(), name, task);
    }
    QVERIFY(!result);
    const QString path = world.shared() + QLatin1Char('/') + name;
    QCOMPARE(task.size(), 44);
    // The reason names the final task path, even though the failing write went to another file
    // first.
    QCOMPARE(result.reason, "файл задания " + path + " не записан: " + why);
    // Exactly one critical message is logged per failed write.
    QCOMPARE(log.count(QtCriticalMsg, "Не могу записать файл задания"), 1);
    // Neither the task nor the file it was being written into.
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestProvider::taskFolder_data()
{
    QTest::addColumn<QString>("shared");
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("cashier");
    QTest::addColumn<QString>("expected");
    // Without split, every task goes straight into the shared folder.
    QTest::newRow("not split") << "/srv/kkm" << false << 7 << "/srv/kkm";
    QTest::newRow("split") << "/srv/kkm" << true << 7 << "/srv/kkm/7";
    // A cashier that could not be read still gets a folder of its own, never the shared one.
    QTest::newRow("split, cashier unknown") << "/srv/kkm" << true << 0 << "/srv/kkm/0";
    // The cashier number is written in decimal as it stands, sign included.
    QTest::newRow("split, negative cashier") << "/srv/kkm" << true << -3 << "/srv/kkm/-3";
    // An empty shared folder still gets the separator, which gives "/12".
    QTest::newRow("split, no shared folder") << "" << true << 12 << "/12";
}

void TestProvider::taskFolder()
{
    QFETCH(QString, shared);
    QFETCH(bool, split);
    QFETCH(int, cashier);
    QFETCH(QString, expected);
    QCOMPARE(TaskFolder::forTask(shared, split, cashier), expected);
    // Tasks that belong to no cashier ignore the split.
    QCOMPARE(TaskFolder::forSharedTask(shared), shared);
}

void TestProvider::slipRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fMark");
    QTest::addColumn<QStringList>("rows");
    const QString end = "</td></tr>";
    // Rows of the fiscal block use 8pt cells, and rows of conditions use 8pt cells centred.
    const QString small = "<tr><td style=\"font-size:8pt;\">";
    const QString smallCentred = "<tr><td style=\"font-size:8pt;\" align=\"center\">";
    QTest::newRow("nothing") << ""
                             << "" << QStringList();
    QTest::newRow("title") << "title"
                           << ""
                           << QStringList {"<tr><td style=\"font-size:12pt;\"   align=\"center\">",
                                           "<b>ЧЕК</b>", end};
    QTest::newRow("row of two lines")
            << "row"
            << ""
            << QStringList {"<tr><td style=\"font-size:10pt;\">", "Дата:", " 05.03.2017", end};
    QTest::newRow("centred") << "centred"
                             << ""
                             << QStringList {"<tr><td style=\"font-size:14pt;\" align=\"center\">",
                                             "<b>707</b>", end};
    // Each line of the conditions becomes its own centred row, and the empty line between them
    // stays as an empty row.
    QTest::newRow("conditions with an empty line")
            << "conditions"
            << "" << QStringList {smallCentred, "Условие 1",  end,    smallCentred, "",
                                  end,          smallCentred, "Тел.", end};
    // With a fiscal mark given, fiscalData writes nine labelled rows from the settings, the mark
    // and the document number "42".
    QTest::newRow("fiscal data") << "fiscal"
                                 << "3826540712"
                                 << QStringList {small, "СНО:         УСН",        end,
                                                 small, "Сайт ФНС:    nalog.ru",   end,
                                                 small, "Пользователь: ООО",       end,
                                                 small, "Адрес:       Москва",     end,
                                                 small, "Кассир:      Петрова",    end,
                                                 small, "ИНН:         77",         end,
                                                 small, "ЗН ККТ:      0001",       end,
                                                 small, "ФПД:         3826540712", end,
                                                 small, "ФД №:         42",        end};
    // With an empty fiscal mark, fiscalData adds no rows at all.
    QTest::newRow("no fiscal mark yet") << "fiscal"
                                        << "" << QStringList();
}

void TestProvider::slipRows()
{
    QFETCH(QString, kind);
    QFETCH(QString, fMark);
    QFETCH(QStringList, rows);
    // Only the fields that fiscalData reads are set here.
    SettingsStore::Values s;
    s.SNO = "УСН";
    s.FNS = "nalog.ru";
    s.User = "ООО";
    s.Address = "Москва";
    s.Kassir = "Петрова";
    s.INN = "77";
    s.SNKKT = "0001";

    // At most one builder call runs per row; "nothing" makes none, so only the frame is left.
    SlipBuilder slip;
    if (kind == "title")
        slip.title("<b>ЧЕК</b>");
    else if (kind == "row")
        slip.row(10, {"Дата:", " 05.03.2017"});
    else if (kind == "centred")
        slip.centred(14, {"<b>707</b>"});
    else if (kind == "conditions")
        slip.conditions("Условие 1\n\nТел.");
    else if (kind == "fiscal")
        slip.fiscalData(s, fMark, "42");

    // Every slip opens with these lines and closes with the table's end tag, whatever its rows.
    const QStringList head {"<html><body margins=\"0\"  width=\"100%\" >", "<br />",
                            "<table align=\"center\" border=\"0\" width=\"85%\" cellspacing=\"0\" "
                            "cellpadding=\"3\"  >  "};
    // html() joins its lines with '\n', so splitting it gives head, rows and tail, line for line.
    QCOMPARE(slip.html().split('\n'),
             head + rows + QStringList {"</table><br /><br /></body></html>"});
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, and the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestProvider)
#include "tst_provider.moc"
