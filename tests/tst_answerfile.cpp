// Reading the cash-register server's answers: bytes in, fiscal data out. No journal, no files.

#include "journal/answerfile.h"
#include "logcapture.h"
#include "sampledata.h"

#include <QtTest>

namespace {
using SampleData::answerLine;
using SampleData::markXml;
using Reason = AnswerFile::Reason;

// "docId;mark" of each record, in order.
QStringList records(const AnswerFile::Reading &reading)
{
    QStringList out;
    for (const AnswerFile::FiskalData &d : reading.records)
        out << d.docId + QLatin1Char(';') + d.mark;
    return out;
}

// Wraps the attributes in the mark element through markXml and hands the XML to answerLine under
// the get_fiscal_mark command.
QByteArray fiscalLine(const QString &attributes)
{
    return answerLine("get_fiscal_mark", markXml(attributes));
}

// URL-safe alphabet without trailing '=' padding, for rows whose bytes are built by hand, such as
// XML carrying a zero byte.
QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

// Needed so QTest::addColumn and QFETCH can carry these enum types in the data tables.
Q_DECLARE_METATYPE(AnswerFile::Reason)
Q_DECLARE_METATYPE(InputLimits::Refusal)

class TestAnswerFile : public QObject
{
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void logsTheLinesItReads();
    void rejected_data();
    void rejected();
};

// Each row gives the raw file content, the "docId;mark" list expected from it and the reason the
// reading should report.
void TestAnswerFile::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<Reason>("reason");

    const QString plain = markXml(QStringLiteral("fiskalDocId=\"15\" fiskalMark=\"405\""));
    const QStringList found = {"15;405"};
    QTest::newRow("one line") << answerLine("get_fiscal_mark", plain) << found << Reason::HasData;
    // A line ending, CRLF or trailing "==" padding after the encoded field still yields the same
    // record.
    QTest::newRow("trailing LF") << answerLine("get_fiscal_mark", plain) + "\n"
                                 << found << Reason::HasData;
    QTest::newRow("CRLF and padding") << answerLine("get_fiscal_mark", plain) + "==\r\n"
                                      << found << Reason::HasData;
    // The command name is matched without regard to case.
    QTest::newRow("capitals") << answerLine("GET_FISCAL_MARK", plain) << found << Reason::HasData;
    // A first line with three or five fields, not four, stops the reading there, so the fiscal
    // line after it is never reached.
    QTest::newRow("three fields first")
            << QByteArray("x;y;z\n") + answerLine("get_fiscal_mark", plain) << QStringList()
            << Reason::NoFiscalLine;
    QTest::newRow("five fields first")
            << QByteArray("a;b;c;d;e\n") + answerLine("get_fiscal_mark", plain) << QStringList()
            << Reason::NoFiscalLine;
    // A well-formed line of another command is passed over and reading goes on to the next line.
    QTest::newRow("other command first")
            << QByteArray("print;0;0;AAAA\n") + answerLine("get_fiscal_mark", plain) << found
            << Reason::HasData;
    QTest::newRow("other commands only")
            << QByteArray("print;0;0;AAAA\nz;;;\n") << QStringList() << Reason::NoFiscalLine;
    QTest::newRow("empty") << QByteArray() << QStringList() << Reason::NoFiscalLine;
    // Values are kept as text, so leading zeros survive.
    QTest::newRow("leading zeros")
            << fiscalLine(QStringLiteral("fiskalDocId=\"0007\" fiskalMark=\"0012345678\""))
            << QStringList({"0007;0012345678"}) << Reason::HasData;
    // A missing attribute is reported as "?" in its place, and the record still counts.
    QTest::newRow("no fiskalMark") << fiscalLine(QStringLiteral("fiskalDocId=\"16\""))
                                   << QStringList({"16;?"}) << Reason::HasData;
    QTest::newRow("no fiskalDocId") << fiscalLine(QStringLiteral("fiskalMark=\"17\""))
                                    << QStringList({"?;17"}) << Reason::HasData;
    // Well-formed XML without the mark element gives NoMarkElement, while XML that cannot be
    // parsed gives UnreadableXml.
    QTest::newRow("no GetFiskalMarkById")
            << answerLine("get_fiscal_mark", QStringLiteral("<Answer><Other a=\"1\"/></Answer>"))
            << QStringList() << Reason::NoMarkElement;
    QTest::newRow("not XML") << answerLine("get_fiscal_mark", QStringLiteral("<Answer"))
                             << QStringList() << Reason::UnreadableXml;
    // The &quot; entity is decoded and every other character is kept as written, quotes and SQL
    // text included.
    QTest::newRow("quotes and SQL")
            << fiscalLine(QStringLiteral("fiskalDocId=\"1&quot; OR 1=1; --\" "
                                         "fiskalMark=\"x'); DROP TABLE transactions; --\""))
            << QStringList({"1\" OR 1=1; --;x'); DROP TABLE transactions; --"}) << Reason::HasData;

    // The standard alphabet's "+" and "/" are not base64url: skipping them garbles the XML.
    QString attrs;
    // Tries i = 0, 1, 2 and so on until the standard encoding of the XML holds a '+' or '/', so
    // the row really exercises those characters.
    for (int i = 0;; ++i) {
        attrs = QStringLiteral("fiskalDocId=\"%1\" fiskalMark=\"~~%1??\"").arg(i);
        const QByteArray std = markXml(attrs).toUtf8().toBase64();
        if (std.contains('+') || std.contains('/'))
            break;
    }
    QTest::newRow("standard base64")
            << QByteArray("get_fiscal_mark;;;") + markXml(attrs).toUtf8().toBase64()
            << QStringList() << Reason::UnreadableXml;

    // Foreign characters inside the field are skipped, not taken as its end.
    QByteArray spaced = fiscalLine(QStringLiteral("fiskalDocId=\"18\" fiskalMark=\"418\""));
    // Inserts four foreign characters eight bytes before the end of the line, which lands inside
    // the encoded field.
    spaced.insert(spaced.size() - 8, " \t.*");
    QTest::newRow("foreign characters in the field")
            << spaced << QStringList({"18;418"}) << Reason::HasData;

    // Each answer line adds one record, in file order.
    QTest::newRow("two answers, in order")
            << fiscalLine(QStringLiteral("fiskalDocId=\"1\" fiskalMark=\"11\"")) + "\n"
                    + fiscalLine(QStringLiteral("fiskalDocId=\"2\" fiskalMark=\"22\""))
            << QStringList({"1;11", "2;22"}) << Reason::HasData;
    // Only the first mark element is read; the second one is ignored.
    QTest::newRow("first element of the XML") << answerLine(
            "get_fiscal_mark",
            QStringLiteral("<Answer><GetFiskalMarkById fiskalDocId=\"1\" fiskalMark=\"11\"/>"
                           "<GetFiskalMarkById fiskalDocId=\"2\" fiskalMark=\"22\"/>"
                           "</Answer>")) << QStringList({"1;11"})
                                              << Reason::HasData;
    // A mark element inside another child of the root is not found.
    QTest::newRow("nested element not taken")
            << answerLine("get_fiscal_mark",
                          QStringLiteral("<Answer><Box><GetFiskalMarkById fiskalDocId=\"1\"/></Box>"
                                         "</Answer>"))
            << QStringList() << Reason::NoMarkElement;

    // The file ends at its first zero byte; so does the decoded XML.
    QTest::newRow("zero byte ends the file")
            << fiscalLine(QStringLiteral("fiskalDocId=\"3\" fiskalMark=\"33\""))
                    + QByteArray(1, '\0') + "\n"
                    + fiscalLine(QStringLiteral("fiskalDocId=\"4\" fiskalMark=\"44\""))
            << QStringList({"3;33"}) << Reason::HasData;
    // The zero byte is inside the encoded XML, so the decoded text stops before "<broken" and
    // still parses.
    QTest::newRow("zero byte ends the XML")
            << QByteArray("get_fiscal_mark;;;")
                    + base64url(
                            markXml(QStringLiteral("fiskalDocId=\"5\" fiskalMark=\"55\"")).toUtf8()
                            + QByteArray(1, '\0') + "<broken")
            << QStringList({"5;55"}) << Reason::HasData;
    // The decoded bytes are read as UTF-8, so "№" comes through whole.
    QTest::newRow("UTF-8 text") << fiscalLine(
            QStringLiteral("fiskalDocId=\"6\" fiskalMark=\"№ 66\""))
                                << QStringList({QStringLiteral("6;№ 66")}) << Reason::HasData;
    // The decoded text is simplified before it is read: runs of white space become one.
    QTest::newRow("simplified text")
            << answerLine("get_fiscal_mark",
                          QStringLiteral("\n  <Answer>\n<GetFiskalMarkById fiskalDocId=\"7\" "
                                         "fiskalMark=\"4  05\t\t9\"/></Answer>\n"))
            << QStringList({"7;4 05 9"}) << Reason::HasData;
    // A broken line stops the reading but keeps the record found before it, so the reason stays
    // HasData.
    QTest::newRow("data before a broken line")
            << fiscalLine(QStringLiteral("fiskalDocId=\"8\" fiskalMark=\"88\"")) + "\nbroken\n"
                    + fiscalLine(QStringLiteral("fiskalDocId=\"9\" fiskalMark=\"99\""))
            << QStringList({"8;88"}) << Reason::HasData;
}

void TestAnswerFile::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(Reason, reason);
    const AnswerFile::Reading reading = AnswerFile::read(content);
    QCOMPARE(records(reading), expected);
    QCOMPARE(reading.reason, reason);
}

// LogCapture gathers debug messages: each line is logged as "Analyze" before it is read, the XML
// error does not stop reading, and the three-field line "x;y" is logged a second time on its own
// and ends the reading, so "not read" never appears.
void TestAnswerFile::logsTheLinesItReads()
{
    LogCapture log;
    AnswerFile::read(QByteArray("print;0;0;AAAA\n") + answerLine("get_fiscal_mark", "<Answer")
                     + "\nx;y\nnot read");
    QCOMPARE(log.messages(QtDebugMsg),
             QStringList(
                     {"Analyze: \"print;0;0;AAAA\"",
                      "Analyze: \"" + QString::fromLatin1(answerLine("get_fiscal_mark", "<Answer"))
                              + "\"",
                      "void QUnistreamDB::parseAnswerFile(QString) Ошибка разбора XML \"<Answer\"",
                      "Analyze: \"x;y\"", "\"x;y\""}));
}

// Probes the limits: a file of exactly 1 MiB is read, one byte more is refused, and XML 64 levels
// deep is read while 65 is refused.
void TestAnswerFile::rejected_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<InputLimits::Refusal>("refusal");

    const QByteArray good = fiscalLine(QStringLiteral("fiskalDocId=\"1\" fiskalMark=\"11\""));
    // The mark first, then a chain of elements: `levels` deep in all.
    const auto deep = [](int levels) -> QByteArray {
        return answerLine("get_fiscal_mark",
                          QStringLiteral("<Answer><GetFiskalMarkById fiskalDocId=\"2\" "
                                         "fiskalMark=\"22\"/>")
                                  + QStringLiteral("<a>").repeated(levels - 1)
                                  + QStringLiteral("</a>").repeated(levels - 1)
                                  + QStringLiteral("</Answer>"));
    };
    const auto padded = [&good](int size) -> QByteArray {
        // The padding makes the file exactly size bytes: good.size() + 1 + (size - good.size() -
        // 1) = size, so padded(1048576) is exactly 1 MiB.
        return good + "\n" + QByteArray(size - good.size() - 1, 'x');
    };
    QTest::newRow("1 MiB") << padded(1024 * 1024) << InputLimits::Refusal::None;
    QTest::newRow("1 MiB and a byte") << padded(1024 * 1024 + 1) << InputLimits::Refusal::TooLarge;
    QTest::newRow("XML 64 levels deep") << deep(64) << InputLimits::Refusal::None;
    QTest::newRow("XML 65 levels deep") << deep(65) << InputLimits::Refusal::TooDeep;
    // Far deeper nesting is refused the same way as one level too many.
    QTest::newRow("XML 50,000 levels deep") << deep(50000) << InputLimits::Refusal::TooDeep;
    // Nothing of a rejected answer is taken, not even the data of the lines before.
    QTest::newRow("deep XML after a good line")
            << QByteArray(good + "\n" + deep(65)) << InputLimits::Refusal::TooDeep;
}

// A refusal must give Rejected and no records, and an accepted file must give HasData with at
// least one record.
void TestAnswerFile::rejected()
{
    QFETCH(QByteArray, content);
    QFETCH(InputLimits::Refusal, refusal);
    const AnswerFile::Reading reading = AnswerFile::read(content);
    QCOMPARE(reading.refusal, refusal);
    if (refusal == InputLimits::Refusal::None) {
        QCOMPARE(reading.reason, Reason::HasData);
        QVERIFY(!reading.records.isEmpty());
    } else {
        QCOMPARE(reading.reason, Reason::Rejected);
        QCOMPARE(records(reading), QStringList());
    }
}

QTEST_MAIN(TestAnswerFile)
#include "tst_answerfile.moc"
