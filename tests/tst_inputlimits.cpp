// Files of other programs too large or nested too deep to parse: measured without a DOM, set
// aside as "<name>.rejected" unread, logged once, the cashier told; never taken again, at no
// start.

#include "base/inputlimits.h"
#include "journal/qunistreamdb.h"
#include "logcapture.h"
#include "providers/qcontactprovider.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

namespace {
using Refusal = InputLimits::Refusal;

// Gives `depth` opening tags followed by as many closing tags, so nested(2) is "<a><a></a></a>"
// and its innermost element sits at level 2. With other tags it supplies the wrapping elements
// that contactDocument inserts.
QByteArray nested(int depth, const QByteArray &open = "<a>", const QByteArray &close = "</a>")
{
    return open.repeated(depth) + close.repeated(depth);
}

// A Contact document whose transfer reference is wrapped in `extra` more elements; the record's
// own elements are two levels deep.
QByteArray contactDocument(int reference, int extra = 0, const QByteArray &padding = {})
{
    // Encodes the sample text in the single-byte codepage the operator program writes, so every
    // size below counts bytes of the file as it lands in the folder.
    QByteArray xml = QTextCodec::codecForName("Windows-1251")
                             ->fromUnicode(SampleData::contactXml(reference));
    // The wrappers go just before the closing RESPONSE tag, inside the root, so each one adds a
    // level beneath it. With extra 64 the innermost wrapper is at level 65.
    if (extra > 0)
        xml.replace("</RESPONSE>", QByteArray(nested(extra, "<x>", "</x>") + "</RESPONSE>"));
    // The filler sits in its own element one level below the root, so it makes the file larger
    // without making it deeper.
    if (!padding.isEmpty())
        xml.replace("</RESPONSE>", QByteArray("<pad>" + padding + "</pad></RESPONSE>"));
    return xml;
}

// Exactly `size` bytes: a Contact document with a filler element.
QByteArray contactDocumentOfSize(int size)
{
    // `bare` is measured with a one-byte filler, so a filler of size - bare + 1 bytes makes the
    // total exactly `size`. If bare is 900, a target of 1,048,576 needs 1,047,677 filler bytes,
    // and 900 - 1 + 1,047,677 = 1,048,576. The target must be at least bare - 1.
    const int bare = contactDocument(1, 0, "x").size();
    return contactDocument(1, 0, QByteArray(size - bare + 1, 'x'));
}

QByteArray utf16(const QString &text)
{
    // Two bytes per UTF-16 code unit in the host's byte order, with no byte-order mark; the caller
    // adds one where the row needs it.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so it compares unequal to any
    // non-empty expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    // Only plain files, sorted by name, so a listing compares reliably against a QStringList
    // literal and subfolders never show up in it.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

// Lets Refusal be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(InputLimits::Refusal)

class TestInputLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void measure_data();
    void measure();
    void contactFileSetAside_data();
    void contactFileSetAside();
    void takenNameGetsANumber();
    void deepJournalTextIsNotPrinted();
    void workerTellsTheCashier();
    void answerFileSetAside_data();
    void answerFileSetAside();
};

void TestInputLimits::initTestCase()
{
    // Runs once before all tests. The tests below pass TransactionInfo values through QVariant and
    // through signals that the spies record.
    TransactionInfo::registerMetaType();
}

void TestInputLimits::measure_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<Refusal>("refusal");
    const auto row = [](const char *name, const QByteArray &document, Refusal refusal) {
        QTest::newRow(name) << document << refusal;
    };

    // The rows pin both boundaries: 64 levels pass and 65 are refused; exactly 1 MiB (1,048,576
    // bytes) passes and one byte more is refused.
    row("Contact document", contactDocument(7), Refusal::None);
    row("64 levels", nested(64), Refusal::None);
    row("65 levels", nested(65), Refusal::TooDeep);
    row("50,000 levels", nested(50000), Refusal::TooDeep);
    // With no end tag at all, the refusal has to come while the opening tags are read, not when
    // the document closes.
    row("50,000 levels, never closed", QByteArray("<a>").repeated(50000), Refusal::TooDeep);
    // A self-closed element opens and closes in one tag, so 1000 of them never go deeper than
    // level 2.
    row("empty elements do not nest", "<r>" + QByteArray("<a/>").repeated(1000) + "</r>",
        Refusal::None);
    row("1 MiB", contactDocumentOfSize(1024 * 1024), Refusal::None);
    row("1 MiB and a byte", contactDocumentOfSize(1024 * 1024 + 1), Refusal::TooLarge);
    // 5,000,000 bytes is over 1,048,576, so the size limit refuses the file even though it nests
    // only a few levels.
    row("5 MB field", contactDocument(1, 0, QByteArray(5 * 1000 * 1000, 'x')), Refusal::TooLarge);
    // The entity text holds 65 levels of tags and expands inside <a>, so the depth must be counted
    // after expansion and not only from the literal tags.
    row("deep through an entity", "<!DOCTYPE a [<!ENTITY e \"" + nested(65) + "\">]><a>&e;</a>",
        Refusal::TooDeep);
    // Where the conforming stream reader gives up, the DOM's parser may read on: the depth is
    // then counted from the tags.
    row("deep after bytes that are not UTF-8", "<r>\xC8\xE2\xE0\xED" + nested(50000) + "</r>",
        Refusal::TooDeep);
    // The entity is used but never declared, which stops a conforming reader; the 50,000 levels
    // that follow must still be counted.
    row("deep after an undeclared entity", "<r>&nbsp;" + nested(50000) + "</r>", Refusal::TooDeep);
    // A control character like this is not allowed in XML text. Only 100 levels follow it, and
    // they must still be refused.
    row("deep after a control character", "<r>\x01" + nested(100) + "</r>", Refusal::TooDeep);
    // After the byte-order mark and a broken two-byte character, the fallback count has to keep
    // reading the rest in two-byte units to find the 100 levels.
    row("deep in UTF-16 after a broken character",
        "\xFF\xFE" + utf16("<r>") + QByteArray("\x00\xD8", 2)
                + utf16(QString::fromLatin1(nested(100)) + "</r>"),
        Refusal::TooDeep);
    // Each repetition opens a real <a>, while its "</a>" sits inside CDATA and closes nothing. So
    // the open elements pile up to 101 levels together with <r>.
    row("end tags in character data do not count",
        "<r>\x01" + QByteArray("<a><![CDATA[</a>]]>").repeated(100), Refusal::TooDeep);
    // The 100 levels lie inside a comment and open no elements, so the fallback count skips them.
    row("tags in comments do not count", "<r>\x01<!--" + nested(100) + "-->" + "</r>",
        Refusal::None);
    // Here the tags are inside an attribute value, which is text, so they add no depth.
    row("tags in quotes do not count", "<r>\x01<a t='" + nested(100) + "'/></r>", Refusal::None);
    // The nesting is only two levels, yet the expected answer is TooDeep. After a fault, a
    // document that declares its own entities is refused rather than measured.
    row("own entities and a fault", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>\x01&e;</a>",
        Refusal::TooDeep);
    // Text that is not XML gets no refusal: the limits only measure size and depth, and the parse
    // error is left to the parser.
    row("not XML", QByteArray("this is not XML"), Refusal::None);
    // The first 25 bytes are eight "<a>" tags and a lone "<". That is 8 levels cut off mid-tag,
    // within the limits.
    row("cut short", nested(10).left(25), Refusal::None);
}

void TestInputLimits::measure()
{
    QFETCH(QByteArray, document);
    QFETCH(Refusal, refusal);
    // Both overloads must agree on every row: first on the raw bytes here, then on the QString
    // form below.
    QCOMPARE(InputLimits::ofXml(document), refusal);
    // The journal keeps the text: one character per byte of the operator program's encoding.
    QCOMPARE(InputLimits::ofXml(QString::fromLatin1(document.constData(), document.size())),
             refusal);
    // What the limits let through, the DOM parses without harm.
    if (refusal == Refusal::None) {
        // The setContent result is not checked; the row only has to finish parsing.
        QDomDocument doc;
        doc.setContent(document);
    }
}

void TestInputLimits::contactFileSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");

    // Each `why` is the exact reason text that both the log line and the cashier's alert must
    // carry.
    QTest::newRow("nested 50,000 levels")
            << contactDocument(9, 50000) << "вложенность XML глубже 64 уровней";
    // 64 wrappers under the root put the innermost at level 65, one past the limit; b.xml below
    // uses 63 to reach exactly 64.
    QTest::newRow("nested 65 levels")
            << contactDocument(9, 64) << "вложенность XML глубже 64 уровней";
    QTest::newRow("over 1 MiB") << contactDocumentOfSize(1024 * 1024 + 1) << "файл больше 1 МиБ";
    QTest::newRow("5 MB field") << contactDocument(9, 0, QByteArray(5 * 1000 * 1000, 'x'))
                                << "файл больше 1 МиБ";
}

void TestInputLimits::contactFileSetAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    TestWorld world;
    // Base/path points the provider at the shared folder, where both files are placed before the
    // scan.
    world.writeSettings({{"Base/path", world.shared()}});
    const QString bad = world.shared() + "/a.xml";
    QVERIFY(SampleData::writeWhole(bad, content));
    // Within the limits: 64 levels.
    QVERIFY(SampleData::writeWhole(world.shared() + "/b.xml", contactDocument(8, 63)));

    {
        QUnistreamDB db;
        QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
        QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
        LogCapture log;
        // A single scan has to take b.xml and set a.xml aside in the same pass.
        db.contactProvider()->scan();

        // Only the renamed file remains: b.xml was taken and removed, and a.xml was renamed, not
        // deleted.
        QCOMPARE(entries(world.shared()), QStringList {"a.xml.rejected"});
        // The rename keeps the content byte for byte, so the operation can still be checked by
        // hand.
        QVERIFY(readAll(bad + ".rejected") == content);
        QCOMPARE(stored.size(), 1);
        // countExactly compares the whole message, which starts with the logging function's
        // signature and then gives the path, the reason and the new name.
        const QString logged = "void QContactProvider::parseTaskFile(QString) Файл с заданием "
                               "КОНТАКТ не принят: \""
                + bad + "\" \"" + why + "\" переименован в \"" + bad + ".rejected\"";
        QCOMPARE(log.countExactly(QtCriticalMsg, logged), 1);
        // The substring count proves that no other critical line about a refused file was written.
        QCOMPARE(log.count(QtCriticalMsg, "не принят"), 1);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(),
                 "Файл операции Контакт «a.xml» не принят: " + why
                         + ". Файл переименован в «a.xml.rejected», операция в журнал не попала: "
                           "проверьте её в программе Контакт.");

        // A second scan by the same object must not take the .rejected name: no new log line,
        // alert or row.
        db.contactProvider()->scan();
        QCOMPARE(log.count(QtCriticalMsg, "не принят"), 1);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(stored.size(), 1);
    }
    // The next start takes nothing either.
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 0);
    QCOMPARE(alerts.size(), 0);
    QCOMPARE(entries(world.shared()), QStringList {"a.xml.rejected"});
    QVERIFY(readAll(bad + ".rejected") == content);
}

void TestInputLimits::takenNameGetsANumber()
{
    // The world's Base/path points the provider at the shared folder before it is built.
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()}});
    const QString bad = world.shared() + "/a.xml";
    // The first two "rejected" names are already in use, so the refused file has to get the next
    // number.
    QVERIFY(SampleData::writeWhole(bad + ".rejected", "first"));
    QVERIFY(SampleData::writeWhole(bad + ".2.rejected", "second"));
    // 100 levels is too deep, so this file is refused.
    QVERIFY(SampleData::writeWhole(bad, nested(100)));

    // The provider is used on its own, without QUnistreamDB, so its own sigAlert is spied on.
    QContactProvider provider;
    QSignalSpy alerts(&provider, &QContactProvider::sigAlert);
    LogCapture log;
    provider.scan();

    // Sorted by name; the existing files keep their contents and the new one is numbered 3.
    QCOMPARE(entries(world.shared()),
             QStringList({"a.xml.2.rejected", "a.xml.3.rejected", "a.xml.rejected"}));
    QVERIFY(readAll(bad + ".rejected") == "first");
    QVERIFY(readAll(bad + ".2.rejected") == "second");
    QVERIFY(readAll(bad + ".3.rejected") == nested(100));
    QCOMPARE(alerts.size(), 1);
    QVERIFY(alerts.first().first().toString().contains("«a.xml.3.rejected»"));
    // The critical log names the numbered file, and only once.
    QCOMPARE(log.count(QtCriticalMsg, bad + ".3.rejected"), 1);
}

void TestInputLimits::deepJournalTextIsNotPrinted()
{
    // A journal kept by an older version may hold a document the limits now refuse.
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()}});
    QUnistreamDB db;
    TransactionInfo r = SampleData::record("Contact", 5);
    // The stored command holds 50,000 levels of text, which is stored first and only refused when
    // a print reads it back.
    r.command = "<RESPONSE>" + QString::fromLatin1(nested(50000)) + "</RESPONSE>";
    db.slotStoreTransactionOnDB(QVariant::fromValue(r));
    // The spies start after storing, so they count only what the two print calls cause.
    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);
    LogCapture log;

    // Both print paths must refuse: two error messages on the status signal and two critical
    // lines, one for each.
    db.printSaleCheck(1, 5, true, "Contact");
    db.printSlipSaleCheck(1, 5, "Contact");

    // No print task file may reach the shared folder for the refused document.
    QCOMPARE(entries(world.shared()), QStringList());
    QCOMPARE(status.size(), 2);
    QCOMPARE(log.count(QtCriticalMsg,
                       "Документ КОНТАКТ не разобран: \"вложенность XML глубже 64 уровней\""),
             2);
}

void TestInputLimits::workerTellsTheCashier()
{
    TestWorld world;
    // Base/pathDB names a file that is not there and Base/srvDB is empty; the test relies only on
    // the worker's scan of the shared folder.
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/pathDB", QString(world.root() + "/none.fdb")},
                         {"Base/srvDB", QString()}});
    QVERIFY(SampleData::writeWhole(world.shared() + "/a.xml", contactDocument(1, 50000)));
    QUnistreamDB db;
    db.setPauses({10, 60000});
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    // start() runs the worker on its own thread; QTRY_COMPARE keeps the event loop turning so its
    // signals reach the spy.
    db.start();
    QTRY_COMPARE(alerts.size(), 1);
    QVERIFY(alerts.first().first().toString().startsWith("Файл операции Контакт «a.xml»"));

    // A file taken after it proves the worker scanned again; the alert is not repeated.
    const QString later = world.shared() + "/b.xml";
    QVERIFY(SampleData::writeWhole(later, contactDocument(2)));
    // b.xml vanishing shows that a later scan ran after the refusal.
    QTRY_VERIFY(!QFile::exists(later));
    // stop() waits up to 10 seconds and must report that the worker ended.
    QVERIFY(db.stop(10000));
    QCoreApplication::processEvents(); // alerts of the worker still on their way
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(entries(world.shared()), QStringList {"a.xml.rejected"});
}

void TestInputLimits::answerFileSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");

    const QByteArray good = SampleData::answerLine(
            "get_fiscal_mark", SampleData::markXml("fiskalDocId=\"1\" fiskalMark=\"11\""));
    // The first line is a good answer, but the 1 MiB of filler after it pushes the file over the
    // limit, so the whole file is refused unread.
    QTest::newRow("over 1 MiB") << QByteArray(good + "\n" + QByteArray(1024 * 1024, 'x'))
                                << "файл больше 1 МиБ";
    // A well-formed answer line whose XML nests 50,000 levels.
    QTest::newRow("XML nested 50,000 levels")
            << SampleData::answerLine("get_fiscal_mark", QString::fromLatin1(nested(50000)))
            << "вложенность XML глубже 64 уровней";
}

void TestInputLimits::answerFileSetAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()}});
    // The answer is named after its task with ".answer" added and lies in the same folder.
    const QString task = "print-2024-01-31_12_00_00_000.txt";
    const QString answer = world.shared() + '/' + task + ".answer";
    QVERIFY(SampleData::writeWhole(answer, content));
    {
        QUnistreamDB db;
        db.slotStoreTransactionOnDB(QVariant::fromValue(SampleData::record("Contact", 1)));
        // Links row 1 to the task name, so the answer is the one awaited for that row.
        db.setFiskalCheckFName(1, task);
        QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
        QSignalSpy completed(&db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
        LogCapture log;
        db.scanAnswers();

        QCOMPARE(entries(world.shared()), QStringList {task + ".answer.rejected"});
        QVERIFY(readAll(answer + ".rejected") == content);
        // Nothing is completed, and the row keeps its task name: it still waits for a usable
        // answer.
        QCOMPARE(completed.size(), 0);
        QCOMPARE(db.getCheckFileNames(), QStringList {task});
        QCOMPARE(log.countExactly(QtCriticalMsg,
                                  "void QUnistreamDB::parseAnswerFile(QString) Ответ кассы не "
                                  "прочитан: \""
                                          + answer + "\" \"" + why + "\" переименован в \"" + answer
                                          + ".rejected\""),
                 1);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(),
                 "Ответ кассы «" + task + ".answer» не прочитан: " + why + ". Файл переименован в «"
                         + task
                         + ".answer.rejected», фискальный признак чека не получен: проверьте чек "
                           "на кассе.");

        // Scanning again must neither alert nor log anything new about the .rejected file.
        db.scanAnswers();
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(log.count(QtCriticalMsg, "не прочитан"), 1);
    }
    // The next start takes nothing either.
    QUnistreamDB db;
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    db.scanAnswers();
    QCOMPARE(alerts.size(), 0);
    QCOMPARE(entries(world.shared()), QStringList {task + ".answer.rejected"});
    QVERIFY(readAll(answer + ".rejected") == content);
}

// Runs every private slot in declaration order, each _data slot feeding rows to the slot of the
// same name.
QTEST_MAIN(TestInputLimits)
#include "tst_inputlimits.moc"
