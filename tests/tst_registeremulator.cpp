/*
 * Exercises RegisterEmulator end to end through the file system. Each test builds a TestWorld,
 * drops task files into its shared folder with writeTask, starts an emulator configured by
 * options(), then inspects what the emulator left behind. The helpers in the anonymous namespace
 * compose task text line by line (block, item, total, saleLines, slip) and decode answers as a
 * client reads them (readAnswer). outcome() reduces a task's fate to one word. Tests rely on
 * start() processing files already present, on scan() for an explicit pass, or on QTRY_ macros for
 * the folder watch and delayed answers, while QSignalSpy counts the emulator's signals.
 */
#include "registeremulator.h"
#include "testworld.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A text block of five empty lines. It is accepted before cut_check in a return and in a copy, but
// malformedTaskIsRefused refuses it inside a sale, between the total and cut_check.
const char *const feed = "pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;";

// Builds a text block command in which each line is followed by the #kkm_br# separator, so {"A",
// ""} gives "pm;A#kkm_br##kkm_br#;". An empty list gives "pm;;", the same text the "empty text
// block" row writes by hand.
QString block(const QStringList &lines)
{
    QString text = "pm;";
    for (const QString &line : lines)
        text += line + "#kkm_br#";
    return text + ";";
}

// Formats an item line with the price in kopecks and the quantity fixed at 1000, so item("X",
// 1500) gives "smde;X;1500;1000;4;0". The refusal rows vary one field of this shape at a time.
QString item(const QString &name, quint64 price, int tax = 4)
{
    return QString("smde;%1;%2;1000;%3;0").arg(name).arg(price).arg(tax);
}

// Formats the total line, so total(151500) gives "tmde;151500;0;0;0;4;0;0;0;". Its sum must equal
// the sum of the item prices and its tax number must match the items', as the "total differs" and
// "tax differs" rows show.
QString total(quint64 sum, int tax = 4)
{
    return QString("tmde;%1;0;0;0;%2;0;0;0;").arg(sum).arg(tax);
}

// A Unistream sale as the composer writes it: the text block, two items, the total.
QStringList saleLines()
{
    // The order is fixed: 0 is the text block, 1 the receipt type, 2 and 3 the items, 4 the total,
    // 5 cut_check, 6 d and 7 the fiscal mark request. The refusal rows replace or drop lines by
    // these indexes. The items sum to 150000 + 1500 = 151500 kopecks, which the journal shows as
    // 1515.00.
    return {block({"КАССОВЫЙ ЧЕК № 17", "Отправитель: Иванов Иван", "", "Сумма: 1500 RUB"}),
            "b;0;;",
            item("Денежный перевод", 150000),
            item("Комиссия за денежный перевод", 1500),
            total(151500),
            "cut_check;",
            "d;",
            "get_fiscal_mark;0;"};
}

QByteArray task(const QStringList &lines)
{
    // Lines are joined with a bare LF and no line feed after the last one, because a CR LF join, a
    // trailing LF and an empty line are each refused.
    return lines.join('\n').toUtf8();
}

QByteArray sale()
{
    return task(saleLines());
}

QByteArray replaced(QStringList lines, int index, const QString &line)
{
    // lines is taken by value, so the caller's list stays intact for the next row built from it.
    lines[index] = line;
    return task(lines);
}

QByteArray slip(const QByteArray &html)
{
    // Encodes the HTML as base64url without padding, since the refusal rows reject "=" and "+".
    // The command ends with the line feed that a slip requires.
    return "printSlip;"
            + html.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ";\n";
}

void writeTask(const QString &folder, const QString &name, const QByteArray &content)
{
    // The folder is created first, so a subfolder that does not exist yet is made on demand.
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and renames it on commit, so the task appears under its
    // final name only once it is complete.
    QSaveFile file(folder + "/" + name);
    // On failure QVERIFY returns from writeTask alone, but the failure is still recorded against
    // the running test.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
}

// Holds what readAnswer extracts. ok stays false when the file cannot be opened, split or parsed,
// and the two strings then stay empty. They read "?" when the element exists but lacks the
// attribute.
struct Answer
{
    bool ok = false;
    QString docId;
    QString mark;
};

// Reads an answer the way Ostrel does: four fields, field 4 base64url XML.
Answer readAnswer(const QString &path)
{
    Answer answer;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return answer;
    // Only the first line counts. Split at ";", it must give exactly four fields with
    // get_fiscal_mark first, so a trailing ";" would add a fifth field and fail the check.
    const QStringList fields = QString::fromUtf8(file.readAll()).split('\n').first().split(';');
    if (fields.size() != 4 || fields.at(0) != "get_fiscal_mark")
        return answer;
    // Field 4 holds the XML in base64url. toLatin1 suffices because that alphabet is plain ASCII.
    const QByteArray xml
            = QByteArray::fromBase64(fields.at(3).toLatin1(), QByteArray::Base64UrlEncoding);
    QDomDocument doc;
    if (!doc.setContent(xml))
        return answer;
    // The answer counts only if the root has a GetFiskalMarkById child. outcome() reports any
    // other parse as "malformed".
    const QDomElement e = doc.documentElement().firstChildElement("GetFiskalMarkById");
    answer.ok = !e.isNull();
    answer.docId = e.attribute("fiskalDocId", "?");
    answer.mark = e.attribute("fiskalMark", "?");
    return answer;
}

QString readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty string, so callers compare text directly.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Every slot makes its own TestWorld. Each expectation, such as lastFiskalDocId being 1 after one
// sale, assumes the emulator starts with no earlier documents.
class TestRegisterEmulator : public QObject
{
    Q_OBJECT
private slots:
    void fiscalSaleIsAnsweredWithIncreasingNumbers();
    void validTasksAreExecuted_data();
    void validTasksAreExecuted();
    void malformedTaskIsRefused_data();
    void malformedTaskIsRefused();
    void shiftGovernsReceiptsAndReports();
    void subfolderTaskIsAnsweredInItsSubfolder();
    void otherFilesAreLeftAlone();
    void faults_data();
    void faults();
    void answerComesAfterTheDelay();
    void answerIsWrittenInSteps();

private:
    // These are the common settings: the world's shared folder, a journal folder under its root, a
    // shift already open and a 50 ms poll interval. Tests that need a closed shift, faults or
    // delays change a copy.
    RegisterEmulator::Options options(const TestWorld &world) const
    {
        RegisterEmulator::Options o;
        o.sharedFolder = world.shared();
        o.journalFolder = world.root() + "/journal";
        o.shiftOpen = true;
        o.pollIntervalMs = 50;
        return o;
    }
    // What became of a task after one pass: "refused", "none" (executed, no answer),
    // "answer" or "malformed".
    QString outcome(const QString &path) const
    {
        // The checks run in this order because a .refused file beside the task wins over
        // everything else. A task still present under its own name gives "left". A task that is
        // gone gives "none" without an .answer beside it.
        if (QFile::exists(path + ".refused"))
            return "refused";
        if (QFile::exists(path))
            return "left";
        if (!QFile::exists(path + ".answer"))
            return "none";
        // An answer file that readAnswer cannot decode counts as "malformed", which the
        // malformed-answer fault produces.
        return readAnswer(path + ".answer").ok ? "answer" : "malformed";
    }
};

void TestRegisterEmulator::fiscalSaleIsAnsweredWithIncreasingNumbers()
{
    TestWorld world;
    const QString first = world.shared() + "/print-2024-01-31_12_00_00_000.txt";
    const QString second = world.shared() + "/print-2024-01-31_12_00_01_000.txt";
    const QString third = world.shared() + "/print-2024-01-31_12_00_02_000.txt";
    // The answers are declared outside the inner block so they outlive the first emulator. That
    // emulator is destroyed at the closing brace before the second one is built on the same
    // folders.
    Answer a1, a2, a3;
    {
        RegisterEmulator emulator(options(world));
        QVERIFY(emulator.start());
        // Picked up by the folder watch, not by an explicit pass.
        writeTask(world.shared(), "print-2024-01-31_12_00_00_000.txt", sale());
        // QTRY_VERIFY keeps the event loop running until the condition holds or its timeout
        // passes, so the folder watch can fire and the pass can run.
        QTRY_VERIFY(QFile::exists(first + ".answer"));
        // Once answered, the task file itself is gone from the shared folder.
        QVERIFY(!QFile::exists(first));
        writeTask(world.shared(), "print-2024-01-31_12_00_01_000.txt", sale());
        QTRY_VERIFY(QFile::exists(second + ".answer"));
        a1 = readAnswer(first + ".answer");
        a2 = readAnswer(second + ".answer");
    }
    // The document number survives a restart.
    RegisterEmulator emulator(options(world));
    QVERIFY(emulator.start());
    writeTask(world.shared(), "print-2024-01-31_12_00_02_000.txt", sale());
    QTRY_VERIFY(QFile::exists(third + ".answer"));
    a3 = readAnswer(third + ".answer");

    QVERIFY(a1.ok && a2.ok && a3.ok);
    // The numbers must be consecutive, e.g. 5, 6, 7. The first value itself is not checked.
    QCOMPARE(a2.docId.toULongLong(), a1.docId.toULongLong() + 1);
    QCOMPARE(a3.docId.toULongLong(), a2.docId.toULongLong() + 1);
    // Each fiscal mark must be exactly ten digits; the offending mark is printed on failure.
    for (const Answer &a : {a1, a2, a3})
        QVERIFY2(QRegularExpression("^[0-9]{10}$").match(a.mark).hasMatch(), qPrintable(a.mark));

    const QString journal = readText(emulator.journalFile());
    // The #kkm_br# separators come out as line breaks, the empty block line as an empty journal
    // line, and 151500 kopecks as 1515.00.
    QVERIFY(journal.contains("\nКАССОВЫЙ ЧЕК № 17\nОтправитель: Иванов Иван\n\nСумма: 1500 RUB\n"));
    QVERIFY(!journal.contains("#kkm_br#"));
    QVERIFY(journal.contains("1515.00"));
    QVERIFY(journal.contains(a3.mark));
}

// Each row gives task bytes and whether a fiscal answer is expected. Receipts and returns are
// answered, while a copy and a slip are executed with no answer.
void TestRegisterEmulator::validTasksAreExecuted_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("answered");

    // The return rows use b;1;; and add a third item priced 0. The first of them also accepts the
    // feed block before cut_check.
    const QString text = block({"КАССОВЫЙ ЧЕК ВОЗВРАТА № 17"});
    QTest::newRow("unistream return with feed")
            << task({text, "b;1;;", item("Денежный перевод", 150000),
                     item("Комиссия за денежный перевод", 1500), item("Комиссия агента", 0),
                     total(151500), feed, "cut_check;", "d;", "get_fiscal_mark;0;"})
            << true;
    QTest::newRow("contact return without feed")
            << task({text, "b;1;;", item("Пополнение счета", 100000), item("Комиссия агента", 0),
                     total(100000), "cut_check;", "d;", "get_fiscal_mark;0;"})
            << true;
    QTest::newRow("empty text block") << replaced(saleLines(), 0, "pm;;") << true;
    // 55 characters is the widest line accepted; the matching refusal row shows that 56 is
    // refused.
    QTest::newRow("line as wide as the widest tape")
            << replaced(saleLines(), 0, block({QString(55, 'W')})) << true;
    // A copy is only the text block, a feed and cut_check, with no fiscal commands.
    QTest::newRow("non-fiscal copy") << task({text, feed, "cut_check;"}) << false;
    QTest::newRow("slip") << slip("<html><body>Слип № 17</body></html>") << false;
}

void TestRegisterEmulator::validTasksAreExecuted()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, answered);
    TestWorld world;
    // The task is written before start(), so start() itself executes it. executed is checked right
    // afterwards, with no scan or wait.
    writeTask(world.shared(), "print-t.txt", content);
    RegisterEmulator emulator(options(world));
    QSignalSpy executed(&emulator, &RegisterEmulator::taskExecuted);
    QVERIFY(emulator.start());

    QCOMPARE(executed.count(), 1);
    QCOMPARE(outcome(world.shared() + "/print-t.txt"), QString(answered ? "answer" : "none"));
    // Only an answered task uses up a fiscal document number, so the counter is 1 or stays 0.
    QCOMPARE(emulator.lastFiskalDocId(), quint64(answered ? 1 : 0));
    if (content.startsWith("printSlip")) {
        // A slip is kept in the journal folder as slip-<task file name>.html, decoded back to the
        // original HTML.
        const QString html = readText(world.root() + "/journal/slip-print-t.html");
        QCOMPARE(html, QString("<html><body>Слип № 17</body></html>"));
    }
}

// Each row pairs malformed bytes with a fragment of the refusal reason. The test checks that the
// taskRefused text and the critical log line both contain it.
void TestRegisterEmulator::malformedTaskIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QStringList s = saleLines();
    QTest::newRow("empty file") << QByteArray() << "the task is empty";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" + sale()) << "byte-order mark";
    QTest::newRow("CR LF") << s.join("\r\n").toUtf8() << "carriage return";
    // The first line holds bytes that do not form valid UTF-8; the rest of the sale follows
    // unchanged.
    QTest::newRow("not UTF-8") << QByteArray("pm;\xC7\xE0#kkm_br#;\n" + task(s.mid(1)))
                               << "not valid UTF-8";
    QTest::newRow("LF after the last command")
            << QByteArray(sale() + "\n") << "a line feed follows the last command";
    // An empty line is inserted as the third line, between the receipt type and the first item.
    // The reason counts lines from 1.
    QTest::newRow("empty line") << task(s.mid(0, 2) + QStringList {""} + s.mid(2))
                                << "line 3 is empty";
    // cut; replaces cut_check; at index 5 and is reported by its name.
    QTest::newRow("unknown command") << replaced(s, 5, "cut;") << "unknown command \"cut\"";
    QTest::newRow("item ends with ;") << replaced(s, 2, item("Денежный перевод", 150000) + ";")
                                      << "an item does not end with \";\"";
    QTest::newRow("item field missing")
            << replaced(s, 2, "smde;Денежный перевод;150000;1000;4") << "not 5";
    QTest::newRow("quantity") << replaced(s, 2, "smde;Денежный перевод;150000;2000;4;0")
                              << "the quantity is not 1000";
    QTest::newRow("item last field")
            << replaced(s, 2, "smde;Денежный перевод;150000;1000;4;1") << "the last field is not 0";
    QTest::newRow("price in roubles") << replaced(s, 2, "smde;Денежный перевод;1500.00;1000;4;0")
                                      << "the price is not a whole number of kopecks";
    QTest::newRow("negative price") << replaced(s, 3, "smde;Комиссия;-1500;1000;4;0")
                                    << "the price is not a whole number of kopecks";
    // The total of 151400 is set against 150000 + 1500 = 151500 from the two items.
    QTest::newRow("total differs") << replaced(s, 4, total(151400))
                                   << "the total 151400 differs from the sum of the items 151500";
    QTest::newRow("tax differs") << replaced(s, 4, total(151500, 3))
                                 << "has tax number 4, the total 3";
    QTest::newRow("total without ;")
            << replaced(s, 4, "tmde;151500;0;0;0;4;0;0;0") << "a total reads";
    QTest::newRow("total fixed zero")
            << replaced(s, 4, "tmde;151500;0;1;0;4;0;0;0;") << "field 4 is not 0";
    // Only receipt types 0 and 1 are accepted, as the sale and return rows use them.
    QTest::newRow("receipt type 2") << replaced(s, 1, "b;2;;") << "expected \"b;0;;\" or";
    QTest::newRow("block line not ended")
            << replaced(s, 0, "pm;КАССОВЫЙ ЧЕК;") << "is not ended by \"#kkm_br#\"";
    QTest::newRow("line wider than the tape")
            << replaced(s, 0, block({QString(56, 'W')})) << "56 characters wide";
    // A register reading lines or commands would take these as the end of the block.
    QTest::newRow("semicolon in a text line")
            << replaced(s, 0, block({"Отправитель: Иванов; Иван"})) << "holds \";\"";
    QTest::newRow("tab in a text line")
            << replaced(s, 0, block({"Иванов\tИван"})) << "the control character U+0009";
    QTest::newRow("line separator in a text line")
            << replaced(s, 0, block({QString("Иванов") + QChar(0x2028) + "Иван"}))
            << "the control character U+2028";
    QTest::newRow("paragraph separator in a text line")
            << replaced(s, 0, block({QString("Иванов") + QChar(0x2029)}))
            << "the control character U+2029";
    QTest::newRow("control character in an item name")
            << replaced(s, 2, item("Денежный\x01перевод", 150000))
            << "the item name holds the control character U+0001";
    // s.mid(0, 7) keeps every line up to d; and drops the final fiscal mark request.
    QTest::newRow("no fiscal mark request")
            << task(s.mid(0, 7)) << "ends where \"get_fiscal_mark;0;\" is expected";
    QTest::newRow("fiscal mark request not last")
            << task(s + QStringList {"cut_check;"}) << "\"get_fiscal_mark;0;\" is the last command";
    QTest::newRow("fiscal mark field")
            << replaced(s, 7, "get_fiscal_mark;1;") << "expected \"get_fiscal_mark;0;\"";
    // Joining the first six lines with the last one skips index 6, the d; line.
    QTest::newRow("d missing") << task(s.mid(0, 6) + s.mid(7)) << "expected \"d;\"";
    QTest::newRow("feed in a sale")
            << task(s.mid(0, 5) + QStringList {feed} + s.mid(5)) << "expected \"cut_check;\"";
    // Both items are dropped and a zero total takes their place. The check stops at the missing
    // item.
    QTest::newRow("no item") << task(s.mid(0, 2) + QStringList {total(0)} + s.mid(5))
                             << "expected an item";
    // s.mid(1) drops the text block, leaving the receipt type as the first command.
    QTest::newRow("receipt without text block") << task(s.mid(1)) << "starts with a text block";
    QTest::newRow("copy with d") << task({s.first(), feed, "cut_check;", "d;"})
                                 << "\"cut_check;\" is the last command of a copy";
    // x; must be the only command of its task and must carry no fields.
    QTest::newRow("x with more") << QByteArray("x;\nz;") << "stands alone";
    QTest::newRow("x with a field") << QByteArray("x;1;") << "expected \"x;\"";
    // These slip rows feed hand-written base64 text that slip() would never produce: padded, in
    // the standard alphabet, or with a last group that leaves bits over.
    QTest::newRow("slip padded") << QByteArray("printSlip;PGh0bWw-YQ==;\n")
                                 << "\"=\", outside the base64url alphabet";
    QTest::newRow("slip standard alphabet")
            << QByteArray("printSlip;PGh0bWw+;\n") << "\"+\", outside the base64url alphabet";
    QTest::newRow("slip stray bits")
            << QByteArray("printSlip;PGh0bWw-YR;\n") << "not well-formed base64url";
    // chopped(1) removes the line feed that slip() appends.
    QTest::newRow("slip without LF")
            << slip("<html></html>").chopped(1) << "\"printSlip\" is not followed by a line feed";
    QTest::newRow("slip not UTF-8") << slip("<html>\xFF</html>") << "the slip is not valid UTF-8";
    QTest::newRow("slip not HTML") << slip("Слип") << "not an HTML document";
    QTest::newRow("slip empty") << QByteArray("printSlip;;\n") << "the slip is empty";
}

void TestRegisterEmulator::malformedTaskIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    TestWorld world;
    const QString path = world.shared() + "/print-bad.txt";
    writeTask(world.shared(), "print-bad.txt", content);
    RegisterEmulator emulator(options(world));
    QSignalSpy refused(&emulator, &RegisterEmulator::taskRefused);
    // ignoreMessage both silences the critical line and requires it, so the test also fails if no
    // refusal is logged. The reason may appear anywhere after the task path.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Task refused: " + QRegularExpression::escape(path)
                                            + ": .*" + QRegularExpression::escape(reason)));
    QVERIFY(emulator.start());

    QCOMPARE(refused.count(), 1);
    // The second signal argument is the reason text; it is printed on failure.
    QVERIFY2(refused.first().at(1).toString().contains(reason),
             qPrintable(refused.first().at(1).toString()));
    QCOMPARE(outcome(path), QString("refused"));
    // Both sides pass through fromUtf8, so rows with bytes that are not UTF-8 compare equal after
    // the same replacement of invalid bytes.
    QCOMPARE(readText(path + ".refused").toUtf8(), QString::fromUtf8(content).toUtf8());
    QCOMPARE(emulator.lastFiskalDocId(), quint64(0));
    // A second pass over the folder refuses nothing new, so the count stays at one.
    emulator.scan();
    QCOMPARE(refused.count(), 1);
}

void TestRegisterEmulator::shiftGovernsReceiptsAndReports()
{
    TestWorld world;
    auto opts = options(world);
    opts.shiftOpen = false;
    // The unique_ptr lets the emulator be replaced on the same world, to check what a restart
    // keeps.
    auto emulator = std::make_unique<RegisterEmulator>(opts);
    QVERIFY(emulator->start());
    int n = 0;
    // Runs one task through a pass and tells what became of it.
    const auto run = [&](const QByteArray &content, bool refusal) {
        // Task names run print-001.txt, print-002.txt and on, so each pass sees exactly one new
        // file and the refusal pattern can name it.
        const QString name = QString("print-%1.txt").arg(++n, 3, 10, QChar('0'));
        if (refusal)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression("^Task refused: .*" + name + ": .*shift"));
        writeTask(world.shared(), name, content);
        emulator->scan();
        return outcome(world.shared() + "/" + name);
    };

    // With the shift closed, sales, x; and z; are all refused. open_session opens shift 1, and a
    // second open is refused. x; runs with no answer and a sale is answered. z; closes the shift,
    // after which a sale is refused but a copy still runs.
    QVERIFY(!emulator->isShiftOpen());
    QCOMPARE(run(sale(), true), QString("refused"));
    QCOMPARE(run("x;", true), QString("refused"));
    QCOMPARE(run("z;", true), QString("refused"));
    QCOMPARE(run("open_session;", false), QString("none"));
    QVERIFY(emulator->isShiftOpen());
    QCOMPARE(emulator->shiftNumber(), 1);
    QCOMPARE(run("open_session;", true), QString("refused"));
    QCOMPARE(run("x;", false), QString("none"));
    QCOMPARE(run(sale(), false), QString("answer"));
    QCOMPARE(run("z;", false), QString("none"));
    QVERIFY(!emulator->isShiftOpen());
    QCOMPARE(run(sale(), true), QString("refused"));
    QCOMPARE(run(task({saleLines().first(), feed, "cut_check;"}), false), QString("none"));
    // Only the one answered sale used a document number; the refused sales and the copy did not.
    QCOMPARE(emulator->lastFiskalDocId(), quint64(1));
    const QString journal = readText(emulator->journalFile());
    QVERIFY(journal.contains("shift 1 closed"));
    QVERIFY(journal.contains("1515.00"));

    // The closed shift stays closed over a restart; the start option opens the next one.
    emulator = std::make_unique<RegisterEmulator>(opts);
    QVERIFY(emulator->start());
    QVERIFY(!emulator->isShiftOpen());
    opts.shiftOpen = true;
    emulator = std::make_unique<RegisterEmulator>(opts);
    QVERIFY(emulator->start());
    QVERIFY(emulator->isShiftOpen());
    // The number continues from the closed shift 1 instead of starting again at 1.
    QCOMPARE(emulator->shiftNumber(), 2);
    QCOMPARE(run(sale(), false), QString("answer"));
}

void TestRegisterEmulator::subfolderTaskIsAnsweredInItsSubfolder()
{
    TestWorld world;
    RegisterEmulator emulator(options(world));
    QVERIFY(emulator.start());
    // The cashier's folder appears after the start, as it does when splitting is switched on.
    const QString folder = world.shared() + "/7";
    writeTask(folder, "print-k.txt", sale());
    // The answer is written beside the task in its subfolder, not in the shared folder root.
    QTRY_VERIFY(QFile::exists(folder + "/print-k.txt.answer"));
    QVERIFY(!QFile::exists(folder + "/print-k.txt"));
    QVERIFY(!QFile::exists(world.shared() + "/print-k.txt.answer"));
    QVERIFY(readAnswer(folder + "/print-k.txt.answer").ok);
}

void TestRegisterEmulator::otherFilesAreLeftAlone()
{
    TestWorld world;
    // None of these names may be taken as a task: an extra suffix, other extensions, an answer
    // file, an upper-case extension and a .txt without the print- prefix.
    const QStringList others {"print-a.txt.Xq3ZpL", "contact.xml", "print-b.txt.answer",
                              "print-c.TXT", "notes.txt"};
    for (const QString &name : others)
        writeTask(world.shared(), name, "garbage");
    RegisterEmulator emulator(options(world));
    QSignalSpy refused(&emulator, &RegisterEmulator::taskRefused);
    QSignalSpy executed(&emulator, &RegisterEmulator::taskExecuted);
    QVERIFY(emulator.start());
    emulator.scan();
    // Neither signal fires, and every file keeps its content.
    QCOMPARE(refused.count() + executed.count(), 0);
    for (const QString &name : others)
        QCOMPARE(readText(world.shared() + "/" + name), QString("garbage"));
}

void TestRegisterEmulator::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<quint64>("documents");

    // A count of 0 applies the fault to every task and 1 only to the first, as the rows show. A
    // task left without an answer or with a malformed one still uses a document number, while a
    // refused one does not, hence 2 and 1.
    QTest::newRow("no answer ever") << "no-answer" << 0 << "none"
                                    << "none" << quint64(2);
    QTest::newRow("no answer once") << "no-answer" << 1 << "none"
                                    << "answer" << quint64(2);
    QTest::newRow("malformed answer") << "malformed-answer" << 0 << "malformed"
                                      << "malformed" << quint64(2);
    QTest::newRow("refuse once") << "refuse" << 1 << "refused"
                                 << "answer" << quint64(1);
}

void TestRegisterEmulator::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(quint64, documents);
    TestWorld world;
    auto opts = options(world);
    // parseFault turns the text name into the option value and must accept the name in each row.
    QVERIFY(RegisterEmulator::parseFault(fault, &opts.fault));
    opts.faultCount = count;
    RegisterEmulator emulator(opts);
    QVERIFY(emulator.start());
    // Only a refused task logs a critical line, which names the first task file and contains
    // "fault".
    if (first == "refused")
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Task refused: .*print-1.txt: .*fault"));
    writeTask(world.shared(), "print-1.txt", sale());
    // Each task gets its own scan(), so the fault count applies in the order the files are
    // written.
    emulator.scan();
    writeTask(world.shared(), "print-2.txt", sale());
    emulator.scan();
    QCOMPARE(outcome(world.shared() + "/print-1.txt"), QString(first));
    QCOMPARE(outcome(world.shared() + "/print-2.txt"), QString(second));
    QCOMPARE(emulator.lastFiskalDocId(), documents);
}

void TestRegisterEmulator::answerComesAfterTheDelay()
{
    TestWorld world;
    auto opts = options(world);
    opts.answerDelayMs = 300;
    RegisterEmulator emulator(opts);
    QSignalSpy answered(&emulator, &RegisterEmulator::answerWritten);
    // The task exists before start() and the clock starts just before it, so the elapsed time
    // covers the whole path from pickup to answer.
    writeTask(world.shared(), "print-d.txt", sale());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(emulator.start());
    // Right after start() the task has already been taken from the folder, but its answer is not
    // there yet.
    QVERIFY(!QFile::exists(world.shared() + "/print-d.txt"));
    QVERIFY(!QFile::exists(world.shared() + "/print-d.txt.answer"));
    QTRY_COMPARE(answered.count(), 1);
    // The answer arrives no sooner than answerDelayMs after start, here 300 ms.
    QVERIFY(clock.elapsed() >= 300);
    QVERIFY(readAnswer(world.shared() + "/print-d.txt.answer").ok);
}

void TestRegisterEmulator::answerIsWrittenInSteps()
{
    TestWorld world;
    auto opts = options(world);
    opts.answerInSteps = true;
    RegisterEmulator emulator(opts);
    QSignalSpy opened(&emulator, &RegisterEmulator::answerOpened);
    QSignalSpy answered(&emulator, &RegisterEmulator::answerWritten);
    QVERIFY(emulator.start());
    const QString answer = world.shared() + "/print-s.txt.answer";
    writeTask(world.shared(), "print-s.txt", sale());
    emulator.scan();
    // The task is printed and its answer is there under its final name, still empty: a reader
    // finds it before the server has written it.
    QVERIFY(!QFile::exists(world.shared() + "/print-s.txt"));
    QCOMPARE(opened.count(), 1);
    // answerOpened carries the answer path as its first argument.
    QCOMPARE(opened.at(0).at(0).toString(), answer);
    QVERIFY(QFile::exists(answer));
    QCOMPARE(QFileInfo(answer).size(), 0);
    QCOMPARE(answered.count(), 0);
    // The content follows later, delivered through the event loop.
    QTRY_COMPARE(answered.count(), 1);
    const Answer read = readAnswer(answer);
    QVERIFY(read.ok);
    // The docId in the answer equals the emulator's last document number, and the journal records
    // the same mark followed by a comma.
    QCOMPARE(read.docId.toULongLong(), emulator.lastFiskalDocId());
    QVERIFY(readText(emulator.journalFile()).contains("fiscal mark " + read.mark + ","));
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRegisterEmulator)
#include "tst_registeremulator.moc"
