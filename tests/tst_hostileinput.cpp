// Values from outside that try to leave their place in a task. They go through the real sources
// and the journal's print routine; every task they produce must pass the register emulator's
// check, show the value on one line with ";" turned into ",", and the slip must show it escaped.

#include "base/xmlcontent.h"
#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "providers/contactreceipt.h"
#include "providers/qcontactprovider.h"
#include "providers/qunistreamprovider.h"
#include "providers/receipttext.h"
#include "providers/taskcommands.h"
#include "providers/transactioninfo.h"
#include "providers/unistreamreceipt.h"
#include "quietlog.h"
#include "registertask.h"
#include "sampledata.h"
#include "testworld.h"
#include "unistreamfixture.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// The tasks a print call added to the folder: exactly one is expected, read whole.
QByteArray newTask(const QString &folder, QSet<QString> *seen)
{
    // Each file name not yet in seen is recorded there and counted, so the set shared across
    // several print calls makes each call see only the tasks written since the previous one; the
    // content kept is that of the last new file that could be opened.
    QByteArray content;
    int added = 0;
    // Only files matching print-*.txt count as tasks, so answer files written next to a task (its
    // name plus ".answer") and the source XML files in the same folder are never taken for new
    // tasks.
    for (const QString &name : QDir(folder).entryList({"print-*.txt"}, QDir::Files)) {
        if (seen->contains(name))
            continue;
        seen->insert(name);
        ++added;
        QFile f(folder + '/' + name);
        // A new file that cannot be opened is still counted, so the call still reports one task,
        // but with the content left empty or taken from an earlier file of the same pass.
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll();
    }
    // With no new task, or two and more, the result is an empty array, so the caller never parses
    // one of several tasks by chance; exactly one new name gives its bytes.
    return added == 1 ? content : QByteArray();
}

// The newest task is taken as the last name in sorted order; the answer file is named after it, so
// the caller must call this right after the print whose task it answers, while that task is still
// the last by name.
QString lastTaskName(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({"print-*.txt"}, QDir::Files, QDir::Name);
    // An empty folder gives an empty name, and the answer would then be written as ".answer" in
    // the folder itself.
    return names.isEmpty() ? QString() : names.last();
}

// The printed text of a receipt, its wrapped lines put together again.
QString printed(const RegisterTask &task)
{
    // The lines are joined with nothing between them, so a word split at the tape's edge reads
    // whole again; expected texts in the data rows are written as they read across such joins, not
    // as single tape lines.
    return task.textLines().join(QString());
}

// A Contact document in Windows-1251; values are XML text, so character references can carry
// what the encoding cannot.
QByteArray contactFile(const QString &element, const QString &value)
{
    // Every element of a usual Contact document in its usual order; the one named by element gets
    // value instead of its usual text, and all the others keep theirs, so each data row changes
    // exactly one field.
    QList<QPair<QString, QString>> elements {{"trnReference", "7"},
                                             {"trnDate", "20170305"},
                                             {"trnAmount", "1000.00"},
                                             {"trnCurrency", "RUB"},
                                             {"RsbFeesLocal", "30.00"},
                                             {"trnReason", "Перевод"},
                                             {"trnPickupPointName", "Банк"},
                                             {"trnAdditionalInfo", "Оплата"},
                                             {"sName", "Иван"},
                                             {"sLastName", "Петров"},
                                             {"sSurName", "Иванович"},
                                             {"bName", "Анна"},
                                             {"bLastName", "Сидорова"},
                                             {"bSurName", "Петровна"},
                                             {"trnSendPointCountry", "Россия"},
                                             {"trnPickupPointCountry", "Таджикистан"},
                                             {"ID", "707123456"}};
    // The declaration names windows-1251, so the reader decodes the bytes with that encoding and
    // not as UTF-8.
    QString xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<RESPONSE>\n";
    for (const auto &e : elements)
        xml += QString(" <%1>%2</%1>\n").arg(e.first, e.first == element ? value : e.second);
    xml += "</RESPONSE>\n";
    // Characters the Windows-1251 codec cannot encode do not survive this conversion, which is why
    // the rows write emoji, rare letters and controls as character references.
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(xml);
}

// The fiscal receipt tasks in the folder, read whole, by the reference their text begins with.
QMultiMap<QString, RegisterTask> receiptsByReference(const QString &folder)
{
    // Keys are the reference after the last space of the first printed line: "КАССОВЫЙ ЧЕК № 7"
    // gives "7"; several receipts with the same reference stay side by side in the multimap, so
    // tests count them.
    QMultiMap<QString, RegisterTask> out;
    for (const QString &name : QDir(folder).entryList({"print-*.txt"}, QDir::Files)) {
        QFile f(folder + '/' + name);
        // A task that cannot be opened is skipped and counts for no reference.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const RegisterTask task = RegisterTask::parse(f.readAll());
        // A task without text lines gives an empty first line, and a line without a space is kept
        // whole, since lastIndexOf returns -1 and mid starts at 0.
        const QString first = task.textLines().value(0);
        out.insert(first.mid(first.lastIndexOf(' ') + 1), task);
    }
    return out;
}

// A worker printing new receipts by itself, as the cashier's АвтоЧЕК switch makes it.
void startPrinting(QUnistreamDB &worker)
{
    // Short pauses, so the worker's passes follow each other within the tests' waits.
    worker.setPauses({100, 100});
    worker.setAutoPrint(true, false);
    // The worker is started only after its pauses and printing are set, so its first pass already
    // prints by itself.
    worker.start();
}

// The state the worker recorded for the receipt of a journal row; with no such record the query
// yields an invalid value and the result is an empty string, so a test can poll it until it reads
// "sent". rowId is an int, formatted straight into the query.
QString receiptEntry(int rowId)
{
    return JournalReader()
            .value(QString("SELECT state FROM auto_prints WHERE row_id=%1 AND what='receipt'")
                           .arg(rowId))
            .toString();
}

// The alerts the cashier was given that contain text.
QStringList alertsWith(const QSignalSpy &alerts, const QString &text)
{
    // Each entry of the spy is one sigAlert emission; its first argument is the alert's text.
    QStringList out;
    for (const QList<QVariant> &alert : alerts) {
        // Matching is by substring, so a test checks that an alert names a value without knowing
        // the whole sentence.
        if (alert.value(0).toString().contains(text))
            out << alert.value(0).toString();
    }
    return out;
}

// The register's answer to a fiscal receipt, its fiscal mark and number outside text as well.
QByteArray hostileAnswer()
{
    // The fiscal document number carries a line feed reference and the mark carries escaped
    // markup, so printEveryKind can check that the slip shows the number on one line as "7 7" and
    // the mark as escaped text.
    return SampleData::answerLine(
            "get_fiscal_mark",
            SampleData::markXml(
                    "fiskalDocId=\"7&#10;7\" fiskalMark=\"&lt;b&gt;01&amp;23&lt;/b&gt;\""));
}
} // namespace

// Each test pushes outside values through the real sources, composers and print routines, then
// reads the tasks back with the register emulator's parser, checking what the receipt prints, what
// the slip's HTML holds and what the journal keeps.
class TestHostileInput : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test; a slot ending in _data fills the rows, and its
    // namesake runs once per row, reading the columns with QFETCH.
    void initTestCase();
    void contactValues_data();
    void contactValues();
    void normalizedXml_data();
    void normalizedXml();
    void unistreamValues_data();
    void unistreamValues();
    void conditionsKeepTheirLines_data();
    void conditionsKeepTheirLines();
    void slipKeepsSettingsTexts_data();
    void slipKeepsSettingsTexts();
    void fiveMegabyteField_data();
    void fiveMegabyteField();
    void boundedValues_data();
    void boundedValues();
    void textsAsTheyCame_data();
    void textsAsTheyCame();
    void worstReceiptFitsTheBound_data();
    void worstReceiptFitsTheBound();
    void tapeLinesBounded_data();
    void tapeLinesBounded();
    void contactAmounts_data();
    void contactAmounts();
    void unistreamAmounts_data();
    void unistreamAmounts();
    void sameOperationPrintsOnce();
    void clearedJournalKnowsTakenFiles_data();
    void clearedJournalKnowsTakenFiles();

private:
    // Stores the one operation of a Contact file, or of a transfer database whose transfer 1001
    // has value in field (a text column, made wider when the value needs it), in the journal as
    // row 1, and writes its fiscal receipt: the task's bytes as they lie on disk.
    QByteArray storeAndPrint(const QString &source, const QString &field, const QString &value,
                             const TestWorld &world, bool wide = true);
    // Prints the fiscal receipt, a copy, the return and the slip of the journal's row 1, checking
    // each task with the register's check; the register answers the fiscal receipt in between.
    void printEveryKind(QUnistreamDB &db, const QString &folder, quint64 trId,
                        const QString &provider, QString *receipt, QString *slip);
};

void TestHostileInput::initTestCase()
{
    // Registers TransactionInfo with Qt's meta-type system once before any test, so it can be
    // carried in a QVariant and in signal arguments.
    TransactionInfo::registerMetaType();
}

void TestHostileInput::printEveryKind(QUnistreamDB &db, const QString &folder, quint64 trId,
                                      const QString &provider, QString *receipt, QString *slip)
{
    // One set for all four prints, so each newTask call returns only the task that its own print
    // added.
    QSet<QString> seen;
    // Journal row 1, printed as a fiscal sale; the receipt's text is kept to compare the copy
    // against.
    db.printSaleCheck(1, trId, true, provider);
    const RegisterTask sale = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(sale.kind() == RegisterTask::FiscalSale, qPrintable(sale.error()));
    *receipt = printed(sale);

    // The register's answer goes next to the sale's task, named after it, before any other task is
    // written, so lastTaskName still points at the sale.
    QVERIFY(SampleData::writeWhole(folder + '/' + lastTaskName(folder) + ".answer",
                                   hostileAnswer()));
    // The answer is read now, so the fiscal number and mark in it are known to the copy, the
    // return and the slip printed after.
    db.scanAnswers();

    // The same call without the fiscal flag gives a non-fiscal copy, which must print exactly the
    // sale's text.
    db.printSaleCheck(1, trId, false, provider);
    const RegisterTask copy = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(copy.kind() == RegisterTask::NonFiscalCopy, qPrintable(copy.error()));
    QCOMPARE(printed(copy), *receipt);

    // The return of the same operation must also pass the check, as a fiscal return.
    db.printReturnSaleCheck(1, trId, true, provider);
    const RegisterTask ret = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(ret.kind() == RegisterTask::FiscalReturn, qPrintable(ret.error()));

    db.printSlipSaleCheck(1, trId, provider);
    const RegisterTask slipTask = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(slipTask.kind() == RegisterTask::Slip, qPrintable(slipTask.error()));
    *slip = slipTask.slipHtml();
    // The mark's markup reaches the slip escaped, as text.
    QVERIFY2(slip->contains("ФПД:         &lt;b&gt;01&amp;23&lt;/b&gt;"), qPrintable(*slip));
    // The line feed in the fiscal document number shows as a space, keeping the number on one
    // line.
    QVERIFY2(slip->contains("ФД №:         7 7"), qPrintable(*slip));
}

void TestHostileInput::contactValues_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("value"); // XML text
    QTest::addColumn<QString>("receipt"); // as the receipt must print it
    QTest::addColumn<QString>("slip"); // as the slip's HTML must hold it
    // Each row gives the Contact element, its XML text, and the substrings the receipt and the
    // slip's HTML must contain.
    const auto row = [](const char *name, const QString &source, const QString &value,
                        const QString &receipt, const QString &slip) {
        QTest::newRow(name) << source << value << receipt << slip;
    };

    // The line feed becomes a space and each ";" becomes ",", so "b;0;;", the form of a task
    // command, stays inside the name's line instead of standing as a command of its own.
    row("line feed and commands in sName", "sName", "Иван&#10;b;0;;", " Иван b,0,, Петров",
        " Иван b,0,, Петров");
    row("carriage return in sLastName", "sLastName", "Пет&#13;ров", "Пет ров", "Пет ров");
    // A written CR LF is one line feed to XML.
    row("CR LF in bName", "bName", "Ан\r\nна", " Ан на ", " Ан на ");
    // A raw U+0001 is not allowed in XML; it is turned into a space before parsing, so the file is
    // still read.
    row("control U+0001 written in sLastName", "sLastName", "Пет\x01ров", "Пет ров", "Пет ров");
    row("reference to U+001F in bSurName", "bSurName", "Пет&#x1f;ровна", "Пет ровна", "Пет ровна");
    row("tab in bSurName", "bSurName", "Пет&#9;ровна", "Пет ровна", "Пет ровна");
    // A reference to zero is not allowed in XML either; it reaches the receipt as a space.
    row("zero in sSurName", "sSurName", "Ива&#0;нович", "Ива нович", "Ива нович");
    row("next line U+0085 in trnReason", "trnReason", "Пере&#x85;вод", " Пере вод", " Пере вод");
    // The receipt prints the ID after a leading space, the slip without one, so the two expected
    // texts differ only there.
    row("delete in ID", "ID", "707&#127;123", " 707 123", "707 123");
    row("line separator in trnPickupPointName", "trnPickupPointName", "Банк&#x2028;Восток",
        " Банк Восток", " Банк Восток");
    row("paragraph separator in trnAdditionalInfo", "trnAdditionalInfo", "Оплата&#x2029;учёбы",
        " Оплата учёбы", " Оплата учёбы");
    // The reference heads the receipt, so its semicolons are turned into commas on the receipt's
    // first line, the line receiptsByReference reads.
    row("semicolons in trnReference", "trnReference", "7;cut_check;", "КАССОВЫЙ ЧЕК № 7,cut_check,",
        "КАССОВЫЙ ЧЕК № 7,cut_check,");
    row("semicolon in trnCurrency", "trnCurrency", "RU;B", " 1000 RU,B", " 1000 RU,B");
    // The receipt prints the script as plain text, while the slip must hold it escaped.
    row("script in bLastName", "bLastName", "&lt;script&gt;alert(1)&lt;/script&gt;",
        " Анна <script>alert(1)</script> Петровна",
        " Анна &lt;script&gt;alert(1)&lt;/script&gt; Петровна");
    row("ampersand and quotes in trnPickupPointCountry", "trnPickupPointCountry",
        "Рога &amp; &quot;Копыта&quot;", " Рога & \"Копыта\"", " Рога &amp; &quot;Копыта&quot;");
    // The document's "&amp;nbsp;" is "&nbsp;" to the parser; its ";" then becomes ",", giving
    // "&nbsp," on the receipt and "&amp;nbsp," in the slip's HTML.
    row("markup in trnSendPointCountry", "trnSendPointCountry",
        "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&amp;nbsp;", "СТРАНА: </td></tr></table>&nbsp,",
        "СТРАНА: &lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&amp;nbsp,");
    // Line feed, CR, tab, line separator and zero each become one space and the semicolon a comma:
    // "a b c d,e f g".
    row("all at once in sName", "sName", "a&#10;b&#13;c&#9;d;e&#x2028;f&#0;g", " a b c d,e f g ",
        " a b c d,e f g ");
}

void TestHostileInput::contactValues()
{
    QFETCH(QString, element);
    QFETCH(QString, value);
    QFETCH(QString, receipt);
    QFETCH(QString, slip);

    TestWorld world;
    // A wide tape and a conditions text for the Contact receipt, so the row prints with the usual
    // settings around the hostile value.
    world.writeSettings({{"Base/path", world.shared()},
                         {"Slip/wideType", true},
                         {"Slip/ysloviaContact", "Условия"}});
    QUnistreamDB db;
    // The spy counts operations stored in the journal; one file must give exactly one, stored as
    // row 1.
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    QVERIFY(SampleData::writeWhole(world.shared() + "/hostile.xml", contactFile(element, value)));
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().first().toInt(), 1);

    QString receiptText;
    QString slipHtml;
    printEveryKind(db, world.shared(), 7, "Contact", &receiptText, &slipHtml);
    // A failed check inside printEveryKind returns only from that helper, so the test stops here
    // instead of checking empty texts.
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(receiptText.contains(receipt), qPrintable(receiptText));
    QVERIFY2(slipHtml.contains(slip), qPrintable(slipHtml));
    // Whatever the row, the slip's HTML never holds a script tag or a closed table followed by an
    // entity.
    QVERIFY(!slipHtml.contains("<script>"));
    QVERIFY(!slipHtml.contains("</table>&"));
}

void TestHostileInput::normalizedXml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Text with nothing forbidden comes back as it was, allowed references included.
    QTest::newRow("nothing to do") << "<a b=\"1\">x &#65; &#x42;</a>"
                                   << "<a b=\"1\">x &#65; &#x42;</a>";
    QTest::newRow("allowed controls kept") << "<a>\t&#9;\n&#10;&#13;&#x0D;</a>"
                                           << "<a>\t&#9;\n&#10;&#13;&#x0D;</a>";
    // CR LF and a lone CR both become LF, in content and after the root element alike.
    QTest::newRow("line ends") << "<a>\r\n1\r2\n</a>\r\n"
                               << "<a>\n1\n2\n</a>\n";
    // Written control characters U+0001, U+001F and U+000B are each replaced by a space.
    QTest::newRow("written controls") << QString("<a>1\x01"
                                                 "2\x1f"
                                                 "3\x0b</a>")
                                      << "<a>1 2 3 </a>";
    // References to characters XML forbids, in decimal, hexadecimal, with leading zeros or an
    // upper-case X, become the reference to a space, &#32;.
    QTest::newRow("references") << "<a>&#0;&#x0;&#00031;&#X1F;&#8;&#32;</a>"
                                << "<a>&#32;&#32;&#32;&#32;&#32;&#32;</a>";
    // Malformed references and a number too large for a character are left untouched, for the
    // parser to judge.
    QTest::newRow("not references") << "<a>&#;&#x;&#12a;&# 1;&#99999999999;</a>"
                                    << "<a>&#;&#x;&#12a;&# 1;&#99999999999;</a>";
    // Attribute values get the same replacement as content.
    QTest::newRow("in an attribute") << "<a b=\"&#1;\"/>"
                                     << "<a b=\"&#32;\"/>";
    // A referenced "]" followed by a literal "]>" would read as "]]>" once decoded, so the ">"
    // there becomes "&gt;"; "]]&gt;" and a ">" after two referenced brackets are left as they are.
    QTest::newRow("referenced bracket before \"]>\"")
            << "<a>&#93;]> &#x5d;]> &#x005D;]> ]]&gt; &#93;&#93;></a>"
            << "<a>&#93;]&gt; &#x5d;]&gt; &#x005D;]&gt; ]]&gt; &#93;&#93;></a>";
    // References beyond the first plane, in attributes and content, are turned into the characters
    // themselves, while &#xFFFF;, not an XML character, is left as a reference.
    QTest::newRow("beyond the plane") << "<a b=\"&#x1F600;\">&#128512;&#x20BB7;&#xFFFF;</a>"
                                      << QString::fromUcs4(U"<a b=\"\U0001F600\">\U0001F600"
                                                           U"\U00020BB7&#xFFFF;</a>");
}

void TestHostileInput::normalizedXml()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(XmlContent::normalized(text), expected);
}

void TestHostileInput::unistreamValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // as the database stores it
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<QString>("slip");
    // Each row gives the field of the transfer database, the stored value, and the substrings the
    // receipt and the slip's HTML must contain.
    const auto row = [](const char *name, const QString &source, const QString &value,
                        const QString &receipt, const QString &slip) {
        QTest::newRow(name) << source << value << receipt << slip;
    };

    row("line feed and commands in senderFirstName", "senderFirstName", "Иван\nb;0;;",
        "Иванов Иван b,0,, Иванович", "Иванов Иван b,0,, Иванович");
    row("carriage return in receiverLastName", "receiverLastName", "Пет\rров", " Пет ров Пётр",
        " Пет ров Пётр");
    row("tab in senderLastName", "senderLastName", "Ива\tнов", " Ива нов Иван", " Ива нов Иван");
    // The database ends a text at a zero byte; the printer's escape comes through.
    row("escape in senderMiddleName", "senderMiddleName", "Ивано\x1B@вич", "Иван Ивано @вич",
        "Иван Ивано @вич");
    row("semicolons in alterControl", "alterControl", "123;cut_check;", " 123,cut_check,",
        " 123,cut_check,");
    // The receipt prints the tag as text; the slip must hold it escaped.
    row("script in receiverFirstName", "receiverFirstName", "<script>x</script>",
        "Петров <script>x</script>", "Петров &lt;script&gt;x&lt;/script&gt;");
    row("ampersand in countryTo", "countryTo", "A & \"B\"", " A & \"B\"", " A &amp; &quot;B&quot;");
    // On the slip the country comes right after a closing bold tag, which the expected text
    // includes to place it.
    row("line feed in countryFrom", "countryFrom", "РОС\nСИЯ", "СТРАНА: РОС СИЯ", "</b> РОС СИЯ");
    row("semicolon and tag in currency", "currency", "R;<i>", " 15 R,<i>", " 15 R,&lt;i&gt;");
}

void TestHostileInput::unistreamValues()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, receipt);
    QFETCH(QString, slip);

    TestWorld world;
    QVERIFY(world.isValid());
    // No host and a path in the test world: the builder creates the transfer database as a local
    // file.
    TransferDbBuilder transfers(QString(), unistream::dbPath(world));
    QVERIFY2(transfers.create(), qPrintable(transfers.lastError()));
    // Gives the row's value for the named field and the usual text for every other, so only one
    // field is hostile.
    const auto pick = [&](const char *name, const QString &usual) {
        return field == QLatin1String(name) ? value : usual;
    };
    // The reference rows a transfer points to: currency 1, countries 1 and 2, a region in each and
    // a bank in each region; the currency and the two countries can carry the hostile value.
    QVERIFY2(transfers.addCurrency(1, pick("currency", "RUB"))
                     && transfers.addCountry(1, pick("countryFrom", "РОССИЯ"))
                     && transfers.addCountry(2, pick("countryTo", "КИРГИЗИЯ"))
                     && transfers.addRegion(10, 1) && transfers.addRegion(20, 2)
                     && transfers.addBank(100, 10) && transfers.addBank(200, 20),
             qPrintable(transfers.lastError()));
    // Transfer 1001 with its usual texts, one of them replaced below when the row names it.
    TransferDbBuilder::Transfer t = unistream::transfer(1001);
    t.senderFirstName = pick("senderFirstName", t.senderFirstName);
    t.senderMiddleName = pick("senderMiddleName", t.senderMiddleName);
    t.senderLastName = pick("senderLastName", t.senderLastName);
    t.receiverFirstName = pick("receiverFirstName", t.receiverFirstName);
    t.receiverLastName = pick("receiverLastName", t.receiverLastName);
    t.alterControl = pick("alterControl", t.alterControl);
    QVERIFY2(transfers.addTransfer(t), qPrintable(transfers.lastError()));
    // The settings point the worker at the database just built.
    unistream::writeSettings(world);

    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    // One scan of the database must store exactly one operation, as journal row 1.
    db.unistreamProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().first().toInt(), 1);

    QString receiptText;
    QString slipHtml;
    printEveryKind(db, world.shared(), 1001, "Unistream", &receiptText, &slipHtml);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(receiptText.contains(receipt), qPrintable(receiptText));
    QVERIFY2(slipHtml.contains(slip), qPrintable(slipHtml));
    QVERIFY(!slipHtml.contains("<script>"));
    QVERIFY(!slipHtml.contains("<i>"));
}

void TestHostileInput::conditionsKeepTheirLines_data()
{
    QTest::addColumn<QString>("provider");
    QTest::newRow("Contact") << "Contact";
    QTest::newRow("Unistream") << "Unistream";
}

void TestHostileInput::conditionsKeepTheirLines()
{
    QFETCH(QString, provider);
    // The settings' conditions are split at their line feeds on purpose; inside each line the
    // rule of outside values holds, so a CR of a Windows line end or a ";" cannot break a task.
    const QString conditions = "С условиями; согласен\r\n\tТел. 8(800)\n\nКонец";
    // "С условиями; согласен\r" gets ";" as "," and its CR as a space, "\tТел. 8(800)" its tab as
    // a space, and the empty line between the two line feeds is kept: four lines, as the settings
    // text has them.
    const QStringList lines {"С условиями, согласен ", " Тел. 8(800)", "", "Конец"};
    TestWorld world;
    // The settings are read once and changed only in this copy, which is passed to the composers
    // directly.
    SettingsStore::Values s = SettingsStore().snapshot();
    s.wideType = true;
    s.yslovia = conditions;
    s.ysloviaContact = conditions;
    QString task;
    if (provider == "Contact") {
        QDomDocument doc;
        QVERIFY(doc.setContent(SampleData::contactXml(7)));
        // The composer is called directly with the sample document, without a journal or a folder;
        // the last argument asks for a sale, not a return.
        task = ContactReceipt::sale(doc.documentElement(), s, true, false);
    } else {
        Transfer t;
        t.id = 1001;
        t.amountText = "1500";
        t.amount = 1500;
        task = UnistreamReceipt::sale(t, s, true).command;
    }
    const RegisterTask checked = RegisterTask::parse(task.toUtf8());
    QVERIFY2(checked.kind() == RegisterTask::FiscalSale, qPrintable(checked.error()));
    // The receipt's last tape lines are the conditions, line for line.
    QCOMPARE(checked.textLines().mid(checked.textLines().size() - lines.size()), lines);
}

void TestHostileInput::slipKeepsSettingsTexts_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("user");
    for (const char *provider : {"Contact", "Unistream"}) {
        // Each provider gets one row with a single angle quotation mark and one with both brackets
        // in the user's name.
        QTest::addRow("%s, a quotation mark and an ampersand", provider)
                << provider << "ООО ‹Ромашка> & Ко";
        QTest::addRow("%s, brackets", provider) << provider << "ООО <Ромашка> & Ко";
    }
}

void TestHostileInput::slipKeepsSettingsTexts()
{
    QFETCH(QString, provider);
    QFETCH(QString, user);
    // The installer's texts are text, whatever they hold.
    const QString conditions = user + "\nУсловия <b>не жирно</b> &amp; <img src=x width=900>";
    TestWorld world;
    SettingsStore::Values s = SettingsStore().snapshot();
    s.User = user;
    s.Address = "г. Москва, <Тверская> & \"1\"";
    s.Kassir = "<script>alert(1)</script>";
    s.yslovia = conditions;
    s.ysloviaContact = conditions;
    QString html;
    if (provider == "Contact") {
        QDomDocument doc;
        QVERIFY(doc.setContent(SampleData::contactXml(7)));
        html = ContactReceipt::slipHtml(doc.documentElement(), s, "0123456789", "7");
    } else {
        Transfer t;
        t.id = 1001;
        t.amountText = "1500";
        t.amount = 1500;
        html = UnistreamReceipt::slipHtml(t, s, "0123456789", "7");
    }
    // Each line of a row's text read by a markup parser: a value that is not escaped is either
    // no markup at all or markup of its own, never its text.
    QStringList texts;
    // Each line of the HTML is parsed alone inside a row element, and only its character data is
    // kept: an unescaped tag would turn into markup and drop out of the text, and a line that is
    // not well-formed is skipped, so an expected text with its tags can only come from an escaped
    // value.
    for (const QString &line : html.split('\n')) {
        QXmlStreamReader reader("<row>" + line + "</row>");
        QString text;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::Characters)
                text += reader.text();
        }
        if (!reader.hasError())
            texts << text.simplified();
    }
    // The conditions' second line must read with "&amp;" as it was written, so the settings text
    // is escaped once more and shown as text, not taken as an ampersand.
    const QStringList expected = {"Пользователь: " + user, "Адрес: " + s.Address,
                                  "Кассир: " + s.Kassir, user,
                                  "Условия <b>не жирно</b> &amp; <img src=x width=900>"};
    for (const QString &text : expected)
        QVERIFY2(texts.contains(text), qPrintable(text + "\n---\n" + html));
}

void TestHostileInput::fiveMegabyteField_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("wide");
    QTest::newRow("Contact, narrow tape") << "Contact" << false;
    QTest::newRow("Contact, wide tape") << "Contact" << true;
    QTest::newRow("Unistream, narrow tape") << "Unistream" << false;
}

void TestHostileInput::fiveMegabyteField()
{
    QFETCH(QString, provider);
    QFETCH(bool, wide);
    // Too large for a Contact file, which is refused before it is parsed; the composers still
    // take such a value in one pass. The time is printed, not judged.
    QString field(5 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < field.size(); ++i)
        field[i] = i % 97 == 0 ? QChar(i % 2 ? '\n' : ';') : QChar(0x0430 + i % 32);
    TestWorld world;
    SettingsStore::Values s = SettingsStore().snapshot();
    s.wideType = wide;

    QElapsedTimer timer;
    timer.start();
    QString task;
    QString slip;
    // The composers log their whole text; five megabytes of it would only flood the output.
    QuietLog quiet;
    if (provider == "Contact") {
        QDomDocument doc;
        QDomElement root = doc.createElement("RESPONSE");
        doc.appendChild(root);
        // Only a reference, an amount and the sender's name, the name holding the whole field.
        for (const char *name : {"trnReference", "trnAmount", "sName"}) {
            QDomElement e = doc.createElement(name);
            e.appendChild(doc.createTextNode(qstrcmp(name, "sName") == 0 ? field : QString("1")));
            root.appendChild(e);
        }
        task = ContactReceipt::sale(root, s, true, false);
        slip = ContactReceipt::slipHtml(root, s, "1", "2");
    } else {
        Transfer t;
        t.id = 1;
        t.senderLastName = field;
        task = UnistreamReceipt::sale(t, s, true).command;
        slip = UnistreamReceipt::slipHtml(t, s, "1", "2");
    }
    // Ended before the timing is printed, so that line is not swallowed with the composers'
    // output.
    quiet.end();
    qInfo("%s receipt and slip of a 5 MB field composed in %lld ms", qPrintable(provider),
          static_cast<long long>(timer.elapsed()));

    const RegisterTask checked = RegisterTask::parse(task.toUtf8());
    QVERIFY2(checked.kind() == RegisterTask::FiscalSale, qPrintable(checked.error()));
    // Cut to what a receipt holds, on both.
    const QString expected = TaskCommands::taskValue(ReceiptText::bounded(field));
    QCOMPARE(expected.size(), ReceiptText::maxValueLength);
    QVERIFY(printed(checked).contains(expected));
    // The slip's HTML is wrapped in a slip command so the register's parser can check it like any
    // task.
    const RegisterTask slipTask = RegisterTask::parse(TaskCommands::slipCommand(slip).toUtf8());
    QVERIFY2(slipTask.kind() == RegisterTask::Slip, qPrintable(slipTask.error()));
    QVERIFY(slipTask.slipHtml().contains(expected));
}

QByteArray TestHostileInput::storeAndPrint(const QString &source, const QString &field,
                                           const QString &value, const TestWorld &world, bool wide)
{
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    // The Contact document's reference is 7; the transfer database's transfer is 1001.
    quint64 trId = 7;
    if (source == "Contact") {
        world.writeSettings({{"Base/path", world.shared()},
                             {"Slip/wideType", wide},
                             {"Slip/ysloviaContact", "Условия"}});
        const QByteArray file = contactFile(field, value);
        // A file of 1 MiB (1048576 bytes) or more is not written at all; the helper warns and
        // returns nothing, and the caller's check on empty bytes fails.
        if (file.size() >= 1024 * 1024) {
            qWarning("the Contact file is over the file limit");
            return QByteArray();
        }
        if (!SampleData::writeWhole(world.shared() + "/hostile.xml", file))
            return QByteArray();
        // Quiet only for the scan; it ends with this block.
        QuietLog quiet; // the whole document is logged as it is read
        db.contactProvider()->scan();
    } else {
        trId = 1001;
        TransferDbBuilder transfers(QString(), unistream::dbPath(world));
        if (!transfers.create() || !unistream::addReferenceData(transfers)) {
            qWarning("%s", qPrintable(transfers.lastError()));
            return QByteArray();
        }
        TransferDbBuilder::Transfer t = unistream::transfer(1001);
        // The builder writes its texts at the column's usual width; a longer one goes in after.
        const bool wider = value.size() > 30;
        if (!wider) {
            if (field == "alterControl")
                t.alterControl = value;
            else if (field == "senderLastName")
                t.senderLastName = value;
        }
        // Any field but alterControl is written to the sender's last name.
        const QString column = field == "alterControl" ? "ALTER_CONTROL" : "SENDER_LASTNAME";
        bool made = transfers.addTransfer(t);
        if (made && wider) {
            QString literal = value;
            // Single quotes are doubled to keep the value one SQL string literal.
            literal.replace("'", "''");
            // The column is widened to the value's length, then transfer 1001 updated; both must
            // succeed for the transfer to count as made.
            made = transfers.exec(QString("ALTER TABLE TRANSFER ALTER COLUMN %1 TYPE VARCHAR(%2)")
                                          .arg(column)
                                          .arg(value.size()))
                    && transfers.exec(QString("UPDATE TRANSFER SET %1 = '%2' WHERE transfer_id = 1001")
                                              .arg(column, literal));
        }
        if (!made) {
            qWarning("%s", qPrintable(transfers.lastError()));
            return QByteArray();
        }
        // The builder's connection is closed before the provider reads the database.
        transfers.close();
        unistream::writeSettings(world, {{"Slip/wideType", wide}});
        db.unistreamProvider()->scan();
    }
    // Anything but exactly one stored operation gives an empty result, with the count in the log.
    if (stored.size() != 1) {
        qWarning("%d operations stored", int(stored.size()));
        return QByteArray();
    }
    // A fresh set: the only print task in the folder is the sale just printed.
    QSet<QString> seen;
    db.printSaleCheck(1, trId, true, source);
    return newTask(world.shared(), &seen);
}

void TestHostileInput::boundedValues_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("column"); // of the journal, holding the value whole
    QTest::addColumn<bool>("wide");
    // 900 × 1024 = 921600 letters "я", each one byte in Windows-1251, so the file stays under the
    // 1 MiB limit that storeAndPrint refuses.
    QString info(900 * 1024, QChar(0x044F)); // "я", one byte a character in the file
    // A space every 61 characters splits the text into words.
    for (int i = 0; i < info.size(); i += 61)
        info[i] = ' ';
    QTest::newRow("900 KB trnAdditionalInfo, narrow tape")
            << "Contact" << "trnAdditionalInfo" << info << "command" << false;
    QTest::newRow("900 KB trnAdditionalInfo, wide tape")
            << "Contact" << "trnAdditionalInfo" << info << "command" << true;
    QTest::newRow("long bLastName") << "Contact" << "bLastName" << QString(5000, QChar(0x0416))
                                    << "command" << false;
    QString name;
    // Appends "Surname0-", "Surname1-" and so on until the name reaches 2000 characters, too wide
    // for the column, so storeAndPrint widens it.
    for (int i = 0; name.size() < 2000; ++i)
        name += QString("Surname%1-").arg(i);
    QTest::newRow("long name from the transfer database")
            << "Unistream" << "senderLastName" << name << "fio_from_to" << false;
    QTest::newRow("long control number from the transfer database")
            << "Unistream" << "alterControl" << name.left(1000) << "alter_control" << true;
}

void TestHostileInput::boundedValues()
{
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, column);
    QFETCH(bool, wide);

    TestWorld world;
    QVERIFY(world.isValid());
    const QByteArray bytes = storeAndPrint(source, field, value, world, wide);
    QVERIFY(!bytes.isEmpty());

    // The journal keeps the value as it came.
    JournalReader journal;
    // The journal's column must hold the whole value; only the first 200 characters are shown on
    // failure.
    const QString kept = journal.column(1, column).toString();
    QVERIFY2(kept.contains(value), qPrintable(kept.left(200)));

    // The receipt shows as much of it as a receipt holds, cut with the mark.
    const RegisterTask task = RegisterTask::parse(bytes);
    QVERIFY2(task.kind() == RegisterTask::FiscalSale, qPrintable(task.error()));
    // One character less than a receipt value may hold, then the cut mark, the way the composers
    // cut a value too long.
    const QString shown = TaskCommands::taskValue(value.left(ReceiptText::maxValueLength - 1))
            + ReceiptText::cutMark;
    QVERIFY2(printed(task).contains(shown), qPrintable(printed(task).left(2000)));
    // The value's first maxValueLength characters uncut must not appear, so the cut really
    // happened.
    QVERIFY(!printed(task).contains(value.left(ReceiptText::maxValueLength)));
    QVERIFY2(task.textLines().size() <= TaskCommands::maxTapeLines,
             qPrintable(QString::number(task.textLines().size())));
    // The whole task stays under 64 KiB, 65536 bytes, whatever the value's size.
    QVERIFY2(bytes.size() < 64 * 1024, qPrintable(QString::number(bytes.size())));
}

void TestHostileInput::textsAsTheyCame_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // XML text of a Contact file; text of the database
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored"); // the journal's column, to the byte
    QTest::addColumn<QString>("receipt"); // part of the printed text
    QTest::addColumn<bool>("wide");
    // One character outside the first plane, two UTF-16 code units.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString cjk = QString::fromUcs4(U"\U00020BB7");
    const QChar bom(0xFEFF);

    // The journal keeps the receiver's name and the first character of the last name, here the
    // emoji with both its halves, so a cut by code units would leave half a pair.
    QTest::newRow("emoji first in bLastName")
            << "Contact" << "bLastName" << "&#x1F600;ов" << "fio_from_to"
            << "Иван П -> Анна " + emoji << " Анна " + emoji + "ов Петровна" << true;
    QTest::newRow("rare CJK letter first in sLastName")
            << "Contact" << "sLastName" << "&#x20BB7;ов" << "fio_from_to"
            << "Иван " + cjk + " -> Анна С" << " Иван " + cjk + "ов Иванович" << true;
    // Each piece of the narrow tape holds 32 whole characters; " ab" puts the tape's edge
    // between the halves of a pair when pieces are counted in code units.
    QString faces;
    for (int i = 0; i < 40; ++i)
        faces += "&#x1F600;";
    QTest::newRow("emoji across the narrow tape's wrap")
            << "Contact" << "sName" << "ab" + faces << "fio_from_to"
            << "ab" + emoji.repeated(40) + " П -> Анна С" << " ab" + emoji.repeated(40) + " Петров"
            << false;
    // A byte order mark at the start of a value is kept as a character, in the journal and on the
    // receipt.
    QTest::newRow("U+FEFF first in sName")
            << "Contact" << "sName" << "&#xFEFF;Иван" << "fio_from_to"
            << bom + QString("Иван П -> Анна С") << bom + QString("Иван Петров") << true;
    QTest::newRow("U+FEFF first in trnReason")
            << "Contact" << "trnReason" << "&#xFEFF;Перевод" << "operation"
            << bom + QString("Перевод") << " " + bom + QString("Перевод") << true;
    // The reference decodes to "]", so the stored text is "Перевод ]]>".
    QTest::newRow("&#93;]> in trnReason")
            << "Contact" << "trnReason" << "Перевод &#93;]>" << "operation"
            << "Перевод ]]>" << " Перевод ]]>" << true;
    // The journal keeps "A#B;C"; the receipt prints "#" as "№" and ";" as ",".
    QTest::newRow("A#B;C as control number from the transfer database")
            << "Unistream" << "alterControl" << "A#B;C" << "alter_control" << "A#B;C"
            << " A№B,C" << true;
    // The stored sender is the hostile surname, then initials and country, then the receiver; the
    // receipt prints the surname with "№" and ",".
    QTest::newRow("A#B;C in a surname from the transfer database")
            << "Unistream" << "senderLastName" << "A#B;C" << "fio_from_to"
            << "A#B;C И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)" << " A№B,C Иван Иванович" << true;
}

void TestHostileInput::textsAsTheyCame()
{
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, receipt);
    QFETCH(bool, wide);

    TestWorld world;
    QVERIFY(world.isValid());
    const QByteArray bytes = storeAndPrint(source, field, value, world, wide);
    QVERIFY(!bytes.isEmpty());

    // Read as SQLite holds it, not as a driver gives it back.
    JournalReader journal;
    // The column's bytes as SQLite holds them: for "A#B;C" the hex must be "4123423B43", the
    // upper-case hex of its UTF-8 bytes.
    const QString hex = journal.value(QString("SELECT hex(%1) FROM transactions WHERE id = 1")
                                              .arg(column))
                                .toString();
    QCOMPARE(hex, QString::fromLatin1(stored.toUtf8().toHex().toUpper()));
    QCOMPARE(journal.column(1, column).toString(), stored);

    const RegisterTask task = RegisterTask::parse(bytes);
    QVERIFY2(task.kind() == RegisterTask::FiscalSale, qPrintable(task.error()));
    QVERIFY2(printed(task).contains(receipt), qPrintable(printed(task)));
    // Tape width: 55 characters on a wide tape, 32 on a narrow one for Contact and 34 for
    // Unistream.
    const int width = wide ? 55 : source == "Contact" ? 32 : 34;
    for (const QString &line : task.textLines()) {
        QVERIFY2(ReceiptText::characters(line) <= width, qPrintable(line));
        // Any surrogate must be a high one followed by a low one; the loop then skips the low
        // half, so a lone half anywhere in a line fails.
        for (int i = 0; i < line.size(); ++i) {
            const bool paired = line.at(i).isHighSurrogate() && i + 1 < line.size()
                    && line.at(i + 1).isLowSurrogate();
            QVERIFY2(!line.at(i).isSurrogate() || paired, qPrintable(line));
            i += paired ? 1 : 0;
        }
    }
}

void TestHostileInput::worstReceiptFitsTheBound_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("wide");
    // Only narrow tapes, which wrap into the most lines, with and without the return.
    QTest::addColumn<bool>("isReturn");
    QTest::newRow("Contact, narrow tape") << "Contact" << false << false;
    QTest::newRow("Contact, narrow tape, return") << "Contact" << false << true;
    QTest::newRow("Unistream, narrow tape") << "Unistream" << false << false;
    QTest::newRow("Unistream, narrow tape, return") << "Unistream" << false << true;
}

void TestHostileInput::worstReceiptFitsTheBound()
{
    QFETCH(QString, provider);
    QFETCH(bool, wide);
    QFETCH(bool, isReturn);
    // Every value from outside as long as it can be: the receipt stays within the bound with
    // the usual conditions whole after it.
    const QString longest(10000, QChar(0x0416));
    TestWorld world;
    SettingsStore::Values s = SettingsStore().snapshot();
    s.wideType = wide;
    // Both commission lines are printed, adding to the receipt's length.
    s.printComissionOnFR = true;
    s.printComissionOnFRContact = true;
    QString task;
    QuietLog quiet;
    if (provider == "Contact") {
        QDomDocument doc;
        QDomElement root = doc.createElement("RESPONSE");
        doc.appendChild(root);
        for (const char *name :
             {"trnReference", "trnDate", "trnAmount", "trnCurrency", "RsbFeesLocal", "trnRate",
              "trnClCurrency", "trnReason", "trnPickupPointName", "trnAdditionalInfo", "sName",
              "sLastName", "sSurName", "bName", "bLastName", "bSurName", "trnSendPointCountry",
              "trnPickupPointCountry", "ID"}) {
            QDomElement e = doc.createElement(name);
            // Only the amount and the fee get a number; every other field, numbers of the document
            // included, is the long text.
            const bool number
                    = qstrcmp(name, "trnAmount") == 0 || qstrcmp(name, "RsbFeesLocal") == 0;
            e.appendChild(doc.createTextNode(number ? QString("1000.00") : longest));
            root.appendChild(e);
        }
        task = ContactReceipt::sale(root, s, true, isReturn);
    } else {
        Transfer t;
        t.id = 1001;
        t.amount = 1500;
        // Every text of the transfer at its longest; the amount itself stays a number.
        for (QString *text :
             {&t.amountText, &t.commissionText, &t.currency, &t.countryFrom, &t.senderFirstName,
              &t.senderMiddleName, &t.senderLastName, &t.countryTo, &t.receiverFirstName,
              &t.receiverMiddleName, &t.receiverLastName, &t.alterControl})
            *text = longest;
        task = isReturn ? UnistreamReceipt::returnSale(t, s).command
                        : UnistreamReceipt::sale(t, s, true).command;
    }
    quiet.end();
    const RegisterTask checked = RegisterTask::parse(task.toUtf8());
    QVERIFY2(checked.isFiscal(), qPrintable(checked.error()));
    const QStringList lines = checked.textLines();
    qInfo("%s: %d tape lines", qPrintable(QTest::currentDataTag()), int(lines.size()));
    // Strictly below the bound, so no line was cut away at the end.
    QVERIFY(lines.size() < TaskCommands::maxTapeLines);
    // The conditions of the provider's settings, turned into task lines and joined, must end the
    // receipt whole: cutting the values must leave room for them.
    const QString usual
            = TaskCommands::taskLines(provider == "Contact" ? s.ysloviaContact : s.yslovia)
                      .join(QString());
    QVERIFY(!usual.isEmpty());
    QVERIFY(lines.join(QString()).endsWith(usual));
}

void TestHostileInput::tapeLinesBounded_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("last"); // the last tape line; there are maxTapeLines
    // Each row's tape, after wrapping, comes out at exactly maxTapeLines lines.
    const int most = TaskCommands::maxTapeLines;
    QStringList numbers;
    // The numbers 0 to most, most + 1 lines in all.
    for (int i = 0; i <= most; ++i)
        numbers << QString::number(i);
    // Exactly the bound: all lines kept, the last being most - 1.
    QTest::newRow("as many as the bound")
            << QStringList(numbers.mid(0, most)) << QString::number(most - 1);
    // One line over: the last tape line becomes the cut mark.
    QTest::newRow("one more") << numbers << ReceiptText::cutMark;
    QStringList longLines;
    // 40 characters on a 32-character tape wrap into 32 and 8, giving twice the bound in tape
    // lines, so the block is cut.
    for (int i = 0; i < most; ++i)
        longLines << QString(40, 'x');
    QTest::newRow("long lines wrapped past the bound") << longLines << ReceiptText::cutMark;
}

void TestHostileInput::tapeLinesBounded()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, last);
    // A conditions text of the settings may still be longer than a receipt should be.
    const QString block = TaskCommands::textBlock(lines, 32);
    // The block followed by the commands of a whole fiscal sale of 1.00 with its total, so the
    // task passes the register's check.
    const RegisterTask task = RegisterTask::parse(QStringList {
            block, "b;0;;", TaskCommands::itemCommand("a", 100, 1),
            TaskCommands::totalCommand(100, 1), "cut_check;", "d;", "get_fiscal_mark;0;"}
                                                          .join('\n')
                                                          .toUtf8());
    QVERIFY2(task.isValid(), qPrintable(task.error()));
    QCOMPARE(task.textLines().size(), TaskCommands::maxTapeLines);
    QCOMPARE(task.textLines().last(), last);
    // The first tape line is the first line's first 32 characters: "0" as it is, or 32 "x" of the
    // 40.
    QCOMPARE(task.textLines().first(), lines.first().left(32));
}

void TestHostileInput::contactAmounts_data()
{
    QTest::addColumn<QString>("amount"); // trnAmount as the file writes it
    QTest::addColumn<QVariant>("limit"); // Slip/amountLimit; none: the default
    QTest::addColumn<QString>("problem"); // why it waits for the cashier; empty: it prints
    QTest::addColumn<double>("summa"); // the journal's amount
    QTest::addColumn<QVariant>("totalKop"); // the receipt's total (NULL: cannot be read)
    QTest::addColumn<QString>("shown"); // the printed amount line
    // Both are invalid variants; two names tell a missing limit from a total that cannot be read.
    const QVariant none;
    const QVariant null;
    // The fee of the file is 30.00: 3000 kopecks on top of the amount.
    QTest::newRow("plain") << "1500.00" << none << "" << 1500.0 << QVariant(153000) << " 1500 RUB";
    QTest::newRow("zeros past two digits")
            << "1500.000" << none << "" << 1500.0 << QVariant(153000) << " 1500 RUB";
    // 12.5 is 1250 kopecks; with the fee, 4250.
    QTest::newRow("one fraction digit")
            << "12.5" << none << "" << 12.5 << QVariant(4250) << " 12.5 RUB";
    // A decimal comma is read as a point: 1205 + 3000 = 4205.
    QTest::newRow("comma") << "12,05" << none << "" << 12.05 << QVariant(4205) << " 12.05 RUB";
    QTest::newRow("blanks around")
            << " 1500.00 " << none << "" << 1500.0 << QVariant(153000) << " 1500 RUB";
    QTest::newRow("exponent") << "1e3" << none << "unreadable" << 0.0 << null << "";
    QTest::newRow("group separator") << "1.000,50" << none << "unreadable" << 0.0 << null << "";
    QTest::newRow("blank inside") << "1 000.00" << none << "unreadable" << 0.0 << null << "";
    QTest::newRow("word") << "сто" << none << "unreadable" << 0.0 << null << "";
    QTest::newRow("empty") << "" << none << "unreadable" << 0.0 << null << "";
    // The total is still worked out, -10000 + 3000 = -7000, and kept with the held row.
    QTest::newRow("negative") << "-100.00" << none << "not-positive" << -100.0 << QVariant(-7000)
                              << "";
    QTest::newRow("zero") << "0.00" << none << "not-positive" << 0.0 << QVariant(3000) << "";
    QTest::newRow("plus sign") << "+100.00" << none << "not-plain" << 100.0 << QVariant(13000)
                               << "";
    // The journal keeps 12.34; the total is 1234 + 3000 = 4234, but the row is held, not printed.
    QTest::newRow("digits past two cut off")
            << "12.3456" << none << "not-plain" << 12.34 << QVariant(4234) << "";
    // 9999999999999999999 kopecks is beyond the largest 64-bit value, so no amount or total is
    // kept.
    QTest::newRow("past 64 bits") << "99999999999999999.99" << none << "past-range" << 0.0 << null
                                  << "";
    // The amount is exactly the largest 64-bit value in kopecks, 9223372036854775807; the fee
    // takes the total past it, so only the total is missing.
    QTest::newRow("total past 64 bits")
            << "92233720368547758.07" << none << "past-range" << 92233720368547758.07 << null << "";
    QTest::newRow("over the register's limit") << "100000000.00" << none << "over-limit"
                                               << 100000000.0 << QVariant(10000003000LL) << "";
    // The amount alone is 9999999900 kopecks; the fee takes the total to 10000002900, and the row
    // is held as over the limit.
    QTest::newRow("total over the register's limit")
            << "99999999.00" << none << "over-limit" << 99999999.0 << QVariant(10000002900LL) << "";
    // The settings' own limit holds back an amount the register would take.
    QTest::newRow("over a lower limit of the settings")
            << "1500.00" << QVariant(1000) << "over-limit" << 1500.0 << QVariant(153000) << "";
}

void TestHostileInput::contactAmounts()
{
    QFETCH(QString, amount);
    QFETCH(QVariant, limit);
    QFETCH(QString, problem);
    QFETCH(double, summa);
    QFETCH(QVariant, totalKop);
    QFETCH(QString, shown);

    TestWorld world;
    QList<QPair<QString, QVariant>> settings {
            {"Base/path", world.shared()},
            {"Base/srvDB", ""},
            {"Base/pathDB", QString(world.root() + "/missing.fdb")},
            {"Slip/wideType", true}};
    // Without a limit in the row the settings file has none, and the default applies.
    if (limit.isValid())
        settings.append({"Slip/amountLimit", limit});
    world.writeSettings(settings);
    // Taken in one pass: the operation (row 1), then a plain one (row 2), which prints after it.
    QVERIFY(SampleData::writeWhole(world.shared() + "/a.xml", contactFile("trnAmount", amount)));
    QByteArray plain = contactFile("trnAmount", "500.00");
    // The second operation gets reference 8, so its receipt is told apart from the hostile one.
    plain.replace("<trnReference>7<", "<trnReference>8<");
    QVERIFY(SampleData::writeWhole(world.shared() + "/b.xml", plain));

    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    startPrinting(worker);
    // Row 2's receipt is printed after row 1, so once it is sent, row 1 has been printed or held.
    QTRY_COMPARE_WITH_TIMEOUT(receiptEntry(2), QString("sent"), 20000);
    QVERIFY(worker.stop(10000));

    JournalReader journal;
    // The journal's row 1 is the hostile operation, reference 7.
    QCOMPARE(journal.column(1, "alter_control").toString(), QString("7"));
    QCOMPARE(journal.column(1, "summa").toDouble(), summa);
    const QMultiMap<QString, RegisterTask> receipts = receiptsByReference(world.shared());
    QVERIFY(receipts.contains("8"));
    // Row 1's entry among the held rows, if it was held.
    const QList<QVariantList> held = journal.select(
            "SELECT amount_problem, total_kop, amount_text FROM held_rows WHERE row_id = 1");
    // An empty problem: the operation prints by itself, with no held row and no alert naming the
    // amount.
    if (problem.isEmpty()) {
        // Printed by itself, every part from the one reading.
        QCOMPARE(held.size(), 0);
        QCOMPARE(receipts.count("7"), 1);
        const RegisterTask receipt = receipts.value("7");
        QVERIFY2(receipt.kind() == RegisterTask::FiscalSale, qPrintable(receipt.error()));
        // The receipt's total in kopecks, read from the task, must equal the expected one.
        QCOMPARE(qint64(receipt.total()), totalKop.toLongLong());
        QVERIFY2(receipt.textLines().contains(shown), qPrintable(receipt.textLines().join('|')));
        // The amount is looked for between « and », as the alerts quote it.
        QCOMPARE(alertsWith(alerts, QString("«%1»").arg(amount)).size(), 0);
        return;
    }
    // Journaled, never printed by itself, the cashier told with the amount as written.
    QCOMPARE(receipts.count("7"), 0);
    QCOMPARE(receipts.size(), 1);
    QCOMPARE(journal.column(1, "is_printed").toInt(), 0);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.at(0).at(0).toString(), problem);
    // The held total is NULL exactly when the row expects none, and otherwise equal to it.
    QCOMPARE(held.at(0).at(1).isNull(), totalKop.isNull());
    if (!totalKop.isNull())
        QCOMPARE(held.at(0).at(1).toLongLong(), totalKop.toLongLong());
    // The amount is kept as the file wrote it, blanks and signs included.
    QCOMPARE(held.at(0).at(2).toString(), amount);
    // The cashier is told of it exactly once.
    QCOMPARE(alertsWith(alerts, QString("«%1»").arg(amount)).size(), 1);
}

void TestHostileInput::unistreamAmounts_data()
{
    QTest::addColumn<QVariant>("amount"); // as the transfer database holds it; none: NULL
    QTest::addColumn<QVariant>("commission");
    QTest::addColumn<QString>("problem"); // why it waits for the cashier; empty: it prints
    QTest::addColumn<QVariant>("totalKop"); // the receipt's total (NULL: cannot be read)
    QTest::addColumn<QStringList>("shown"); // printed lines: the amount's, the commission's
    const QVariant null;
    // The agent's commission is 1 % of the amount, on the register.
    QTest::newRow("plain") << QVariant(1500.0) << QVariant(15.0) << "" << QVariant(153000)
                           << QStringList {" 1500RUB", " 15 RUB"};
    // A NULL commission adds nothing: 150000 + 1500 = 151500.
    QTest::newRow("NULL commission: none to pay, printed as 0")
            << QVariant(1500.0) << null << "" << QVariant(151500)
            << QStringList {" 1500RUB", " 0 RUB"};
    // 1000000000 + 10000000 for the 1 % + 1500 = 1010001500, and the amount prints in full digits.
    QTest::newRow("ten million, no exponent")
            << QVariant(1e7) << QVariant(15.0) << "" << QVariant(1010001500)
            << QStringList {" 10000000RUB", " 15 RUB"};
    QTest::newRow("NULL amount") << null << QVariant(15.0) << "unreadable" << null << QStringList();
    QTest::newRow("zero") << QVariant(0.0) << QVariant(15.0) << "not-positive" << QVariant(1500)
                          << QStringList();
    // -10000, -100 for the 1 % and 1500: -8600.
    QTest::newRow("negative") << QVariant(-100.0) << QVariant(15.0) << "not-positive"
                              << QVariant(-8600) << QStringList();
    // The total comes out at 1512, the 15.00 commission being 1500 of it, but the row is held.
    QTest::newRow("a third fraction digit")
            << QVariant(0.125) << QVariant(15.0) << "not-plain" << QVariant(1512) << QStringList();
    // 10000000000 + 100000000 + 1500 = 10100001500, held as over the limit.
    QTest::newRow("over the register's limit") << QVariant(1e8) << QVariant(15.0) << "over-limit"
                                               << QVariant(10100001500LL) << QStringList();
    QTest::newRow("past 64 bits") << QVariant(1e20) << QVariant(15.0) << "past-range" << null
                                  << QStringList();
}

void TestHostileInput::unistreamAmounts()
{
    QFETCH(QVariant, amount);
    QFETCH(QVariant, commission);
    QFETCH(QString, problem);
    QFETCH(QVariant, totalKop);
    QFETCH(QStringList, shown);

    TestWorld world;
    QVERIFY(world.isValid());
    {
        TransferDbBuilder transfers(QString(), unistream::dbPath(world));
        QVERIFY2(transfers.create() && unistream::addReferenceData(transfers),
                 qPrintable(transfers.lastError()));
        // The transfer (row 1), then a plain one (row 2), which prints after it.
        QVERIFY2(transfers.addTransfers({unistream::transfer(1001), unistream::transfer(1002)}),
                 qPrintable(transfers.lastError()));
        // NULL stays NULL in the statement; other values use 17 significant digits, so 1e7 is
        // written "10000000" and 1e20 "1e+20".
        const auto value = [](const QVariant &v) {
            return v.isNull() ? QString("NULL") : QString::number(v.toDouble(), 'g', 17);
        };
        // The usual values are written first and then replaced, so the amount and commission can
        // be NULL or out of range.
        QVERIFY2(transfers.exec(QString("UPDATE TRANSFER SET AMOUNT = %1, COMMISSUM = %2 WHERE "
                                        "TRANSFER_ID = 1001")
                                        .arg(value(amount), value(commission))),
                 qPrintable(transfers.lastError()));
    }
    // The commission is printed, so its line follows the amount's.
    unistream::writeSettings(world, {{"Slip/printComissionOnFR", true}});

    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    startPrinting(worker);
    QTRY_COMPARE_WITH_TIMEOUT(receiptEntry(2), QString("sent"), 30000);
    QVERIFY(worker.stop(10000));

    JournalReader journal;
    // The journal's first row is transfer 1001, the one with the hostile amount.
    QCOMPARE(journal.column(1, "tr_id").toInt(), 1001);
    const QMultiMap<QString, RegisterTask> receipts = receiptsByReference(world.shared());
    QVERIFY(receipts.contains("1002"));
    const QList<QVariantList> held
            = journal.select("SELECT amount_problem, total_kop FROM held_rows WHERE row_id = 1");
    if (problem.isEmpty()) {
        QCOMPARE(held.size(), 0);
        QCOMPARE(receipts.count("1001"), 1);
        const RegisterTask receipt = receipts.value("1001");
        QVERIFY2(receipt.kind() == RegisterTask::FiscalSale, qPrintable(receipt.error()));
        QCOMPARE(qint64(receipt.total()), totalKop.toLongLong());
        const QStringList lines = receipt.textLines();
        // The amount follows this heading on the next line, the commission three lines below.
        const int at = lines.indexOf("Сумма денежного перевода:");
        QVERIFY(at >= 0);
        QCOMPARE(lines.mid(at + 1, 1).value(0), shown.at(0));
        QCOMPARE(lines.mid(at + 3, 1).value(0), shown.at(1));
        return;
    }
    QCOMPARE(receipts.count("1001"), 0);
    QCOMPARE(receipts.size(), 1);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.at(0).at(0).toString(), problem);
    QCOMPARE(held.at(0).at(1).isNull(), totalKop.isNull());
    if (!totalKop.isNull())
        QCOMPARE(held.at(0).at(1).toLongLong(), totalKop.toLongLong());
    // Exactly one alert names the transfer and its journal row.
    QCOMPARE(alertsWith(alerts, "№ 1001 (строка журнала 1)").size(), 1);
}

void TestHostileInput::sameOperationPrintsOnce()
{
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", ""},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    // The same operation twice, the second file with one more line feed; then another one.
    const QByteArray operation = contactFile("trnAmount", "1000.00");
    QVERIFY(SampleData::writeWhole(world.shared() + "/a.xml", operation));
    // One line feed more: different bytes, the same operation.
    QVERIFY(SampleData::writeWhole(world.shared() + "/b.xml", operation + "\n"));
    QByteArray other = operation;
    other.replace("<trnReference>7<", "<trnReference>8<");
    // Another operation, reference 8, printed after the first two are handled.
    QVERIFY(SampleData::writeWhole(world.shared() + "/c.xml", other));

    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    startPrinting(worker);
    // Row 3's receipt sent means the earlier rows have been handled.
    QTRY_COMPARE_WITH_TIMEOUT(receiptEntry(3), QString("sent"), 20000);
    QVERIFY(worker.stop(10000));

    const QMultiMap<QString, RegisterTask> receipts = receiptsByReference(world.shared());
    // Reference 7 is printed only once, though two files brought it.
    QCOMPARE(receipts.count("7"), 1);
    QCOMPARE(receipts.count("8"), 1);
    JournalReader journal;
    // All three are journaled, the repeated one as well.
    QCOMPARE(journal.rows(), 3);
    const QList<QVariantList> held = journal.select("SELECT row_id, same_as FROM held_rows");
    // Only row 2 is held, as repeating row 1.
    QCOMPARE(held, (QList<QVariantList> {{2, 1}}));
    const QStringList told = alertsWith(alerts, "повторяет");
    QCOMPARE(told.size(), 1);
    // The one alert names both the repeating row and the row it repeats.
    QVERIFY2(told.at(0).contains("строка журнала 2") && told.at(0).contains("строки журнала 1"),
             qPrintable(told.at(0)));
}

void TestHostileInput::clearedJournalKnowsTakenFiles_data()
{
    QTest::addColumn<QByteArray>("tail"); // what the file offered again has more
    QTest::addColumn<int>("rows"); // rows after it
    // The same bytes again: nothing is journaled.
    QTest::newRow("the same file, not removed") << QByteArray() << 0;
    // The same operation with different bytes: journaled once more and held as a repeat.
    QTest::newRow("the same operation, one more line feed") << QByteArray("\n") << 1;
}

void TestHostileInput::clearedJournalKnowsTakenFiles()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, rows);
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", ""},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    const QByteArray operation = contactFile("trnAmount", "1000.00");
    const QString file = world.shared() + "/a.xml";
    QVERIFY(SampleData::writeWhole(file, operation));

    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    QSignalSpy cleared(&worker, &QUnistreamDB::sigJournalCleared);
    startPrinting(worker);
    QTRY_COMPARE_WITH_TIMEOUT(receiptEntry(1), QString("sent"), 20000);
    // The file is removed once it has been taken.
    QTRY_VERIFY(!QFile::exists(file));
    // The journal is cleared, which must be announced once and leave no rows.
    worker.slotClearDB();
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(JournalReader().rows(), 0);

    // Offered again, as a file that could not be removed is.
    QVERIFY(SampleData::writeWhole(file, operation + tail));
    // Either way the file is taken again and removed.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 20000);
    if (rows > 0)
        QTRY_COMPARE(alertsWith(alerts, "повторяет").size(), 1);
    QVERIFY(worker.stop(10000));

    JournalReader journal;
    QCOMPARE(journal.rows(), rows);
    // Nothing is printed again: the folder still holds only the first receipt.
    QCOMPARE(receiptsByReference(world.shared()).size(), 1);
    if (rows > 0) {
        // The held row points to row 0, since the row it repeats is no longer in the journal, and
        // the alert tells that it was removed from it.
        QCOMPARE(journal.select("SELECT row_id, same_as FROM held_rows"),
                 (QList<QVariantList> {{1, 0}}));
        QVERIFY2(alertsWith(alerts, "повторяет").at(0).contains("удалённую из журнала"),
                 qPrintable(alertsWith(alerts, "повторяет").at(0)));
    }
}

// QTEST_MAIN supplies main(), which creates the application object and runs every private slot of
// the class, each one once per row of its _data function.
QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
