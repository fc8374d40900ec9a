// Values from outside that try to leave their place in a task. They go through the real sources
// and the journal's print routine; every task they produce must pass the register emulator's
// check, show the value on one line with ";" turned into ",", and the slip must show it escaped.

#include "base/xmlcontent.h"
#include "journal/qunistreamdb.h"
#include "providers/contactreceipt.h"
#include "providers/qcontactprovider.h"
#include "providers/qprovider.h"
#include "providers/qunistreamprovider.h"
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
    QByteArray content;
    int added = 0;
    for (const QString &name : QDir(folder).entryList({"print-*.txt"}, QDir::Files)) {
        if (seen->contains(name))
            continue;
        seen->insert(name);
        ++added;
        QFile f(folder + '/' + name);
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll();
    }
    return added == 1 ? content : QByteArray();
}

QString lastTaskName(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({"print-*.txt"}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : names.last();
}

// The printed text of a receipt, its wrapped lines put together again.
QString printed(const RegisterTask &task)
{
    return task.textLines().join(QString());
}

// A Contact document in Windows-1251; values are XML text, so character references can carry
// what the encoding cannot.
QByteArray contactFile(const QString &element, const QString &value)
{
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
    QString xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<RESPONSE>\n";
    for (const auto &e : elements)
        xml += QString(" <%1>%2</%1>\n").arg(e.first, e.first == element ? value : e.second);
    xml += "</RESPONSE>\n";
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(xml);
}

// The register's answer to a fiscal receipt, its fiscal mark and number outside text as well.
QByteArray hostileAnswer()
{
    return SampleData::answerLine(
            "get_fiscal_mark",
            SampleData::markXml(
                    "fiskalDocId=\"7&#10;7\" fiskalMark=\"&lt;b&gt;01&amp;23&lt;/b&gt;\""));
}
} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT
private slots:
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

private:
    // Prints the fiscal receipt, a copy, the return and the slip of the journal's row 1, checking
    // each task with the register's check; the register answers the fiscal receipt in between.
    void printEveryKind(QUnistreamDB &db, const QString &folder, quint64 trId,
                        const QString &provider, QString *receipt, QString *slip);
};

void TestHostileInput::initTestCase()
{
    QProvider::registerMetaType();
}

void TestHostileInput::printEveryKind(QUnistreamDB &db, const QString &folder, quint64 trId,
                                      const QString &provider, QString *receipt, QString *slip)
{
    QSet<QString> seen;
    db.printSaleCheck(1, trId, true, provider);
    const RegisterTask sale = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(sale.kind() == RegisterTask::FiscalSale, qPrintable(sale.error()));
    *receipt = printed(sale);

    QVERIFY(SampleData::writeWhole(folder + '/' + lastTaskName(folder) + ".answer",
                                   hostileAnswer()));
    db.scanAnswers();

    db.printSaleCheck(1, trId, false, provider);
    const RegisterTask copy = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(copy.kind() == RegisterTask::NonFiscalCopy, qPrintable(copy.error()));
    QCOMPARE(printed(copy), *receipt);

    db.printReturnSaleCheck(1, trId, true, provider);
    const RegisterTask ret = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(ret.kind() == RegisterTask::FiscalReturn, qPrintable(ret.error()));

    db.printSlipSaleCheck(1, trId, provider);
    const RegisterTask slipTask = RegisterTask::parse(newTask(folder, &seen));
    QVERIFY2(slipTask.kind() == RegisterTask::Slip, qPrintable(slipTask.error()));
    *slip = slipTask.slipHtml();
    QVERIFY2(slip->contains("ФПД:         &lt;b&gt;01&amp;23&lt;/b&gt;"), qPrintable(*slip));
    QVERIFY2(slip->contains("ФД №:         7 7"), qPrintable(*slip));
}

void TestHostileInput::contactValues_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("value"); // XML text
    QTest::addColumn<QString>("receipt"); // as the receipt must print it
    QTest::addColumn<QString>("slip"); // as the slip's HTML must hold it
    const auto row = [](const char *name, const QString &source, const QString &value,
                        const QString &receipt, const QString &slip) {
        QTest::newRow(name) << source << value << receipt << slip;
    };

    row("line feed and commands in sName", "sName", "Иван&#10;b;0;;", " Иван b,0,, Петров",
        " Иван b,0,, Петров");
    row("carriage return in sLastName", "sLastName", "Пет&#13;ров", "Пет ров", "Пет ров");
    // A written CR LF is one line feed to XML.
    row("CR LF in bName", "bName", "Ан\r\nна", " Ан на ", " Ан на ");
    row("control U+0001 written in sLastName", "sLastName", "Пет\x01ров", "Пет ров", "Пет ров");
    row("reference to U+001F in bSurName", "bSurName", "Пет&#x1f;ровна", "Пет ровна", "Пет ровна");
    row("tab in bSurName", "bSurName", "Пет&#9;ровна", "Пет ровна", "Пет ровна");
    row("zero in sSurName", "sSurName", "Ива&#0;нович", "Ива нович", "Ива нович");
    row("next line U+0085 in trnReason", "trnReason", "Пере&#x85;вод", " Пере вод", " Пере вод");
    row("delete in ID", "ID", "707&#127;123", " 707 123", "707 123");
    row("line separator in trnPickupPointName", "trnPickupPointName", "Банк&#x2028;Восток",
        " Банк Восток", " Банк Восток");
    row("paragraph separator in trnAdditionalInfo", "trnAdditionalInfo", "Оплата&#x2029;учёбы",
        " Оплата учёбы", " Оплата учёбы");
    row("semicolons in trnReference", "trnReference", "7;cut_check;", "КАССОВЫЙ ЧЕК № 7,cut_check,",
        "КАССОВЫЙ ЧЕК № 7,cut_check,");
    row("semicolon in trnCurrency", "trnCurrency", "RU;B", " 1000 RU,B", " 1000 RU,B");
    row("script in bLastName", "bLastName", "&lt;script&gt;alert(1)&lt;/script&gt;",
        " Анна <script>alert(1)</script> Петровна",
        " Анна &lt;script&gt;alert(1)&lt;/script&gt; Петровна");
    row("ampersand and quotes in trnPickupPointCountry", "trnPickupPointCountry",
        "Рога &amp; &quot;Копыта&quot;", " Рога & \"Копыта\"", " Рога &amp; &quot;Копыта&quot;");
    row("markup in trnSendPointCountry", "trnSendPointCountry",
        "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&amp;nbsp;", "СТРАНА: </td></tr></table>&nbsp,",
        "СТРАНА: &lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&amp;nbsp,");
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
    world.writeSettings({{"Base/path", world.shared()},
                         {"Slip/wideType", true},
                         {"Slip/ysloviaContact", "Условия"}});
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    QVERIFY(SampleData::writeWhole(world.shared() + "/hostile.xml", contactFile(element, value)));
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().first().toInt(), 1);

    QString receiptText;
    QString slipHtml;
    printEveryKind(db, world.shared(), 7, "Contact", &receiptText, &slipHtml);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(receiptText.contains(receipt), qPrintable(receiptText));
    QVERIFY2(slipHtml.contains(slip), qPrintable(slipHtml));
    QVERIFY(!slipHtml.contains("<script>"));
    QVERIFY(!slipHtml.contains("</table>&"));
}

void TestHostileInput::normalizedXml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing to do") << "<a b=\"1\">x &#65; &#x42;</a>"
                                   << "<a b=\"1\">x &#65; &#x42;</a>";
    QTest::newRow("allowed controls kept") << "<a>\t&#9;\n&#10;&#13;&#x0D;</a>"
                                           << "<a>\t&#9;\n&#10;&#13;&#x0D;</a>";
    QTest::newRow("line ends") << "<a>\r\n1\r2\n</a>\r\n"
                               << "<a>\n1\n2\n</a>\n";
    QTest::newRow("written controls") << QString("<a>1\x01"
                                                 "2\x1f"
                                                 "3\x0b</a>")
                                      << "<a>1 2 3 </a>";
    QTest::newRow("references") << "<a>&#0;&#x0;&#00031;&#X1F;&#8;&#32;</a>"
                                << "<a>&#32;&#32;&#32;&#32;&#32;&#32;</a>";
    QTest::newRow("not references") << "<a>&#;&#x;&#12a;&# 1;&#99999999999;</a>"
                                    << "<a>&#;&#x;&#12a;&# 1;&#99999999999;</a>";
    QTest::newRow("in an attribute") << "<a b=\"&#1;\"/>"
                                     << "<a b=\"&#32;\"/>";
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
    row("script in receiverFirstName", "receiverFirstName", "<script>x</script>",
        "Петров <script>x</script>", "Петров &lt;script&gt;x&lt;/script&gt;");
    row("ampersand in countryTo", "countryTo", "A & \"B\"", " A & \"B\"", " A &amp; &quot;B&quot;");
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
    TransferDbBuilder transfers(QString(), unistream::dbPath(world));
    QVERIFY2(transfers.create(), qPrintable(transfers.lastError()));
    const auto pick = [&](const char *name, const QString &usual) {
        return field == QLatin1String(name) ? value : usual;
    };
    QVERIFY2(transfers.addCurrency(1, pick("currency", "RUB"))
                     && transfers.addCountry(1, pick("countryFrom", "РОССИЯ"))
                     && transfers.addCountry(2, pick("countryTo", "КИРГИЗИЯ"))
                     && transfers.addRegion(10, 1) && transfers.addRegion(20, 2)
                     && transfers.addBank(100, 10) && transfers.addBank(200, 20),
             qPrintable(transfers.lastError()));
    TransferDbBuilder::Transfer t = unistream::transfer(1001);
    t.senderFirstName = pick("senderFirstName", t.senderFirstName);
    t.senderMiddleName = pick("senderMiddleName", t.senderMiddleName);
    t.senderLastName = pick("senderLastName", t.senderLastName);
    t.receiverFirstName = pick("receiverFirstName", t.receiverFirstName);
    t.receiverLastName = pick("receiverLastName", t.receiverLastName);
    t.alterControl = pick("alterControl", t.alterControl);
    QVERIFY2(transfers.addTransfer(t), qPrintable(transfers.lastError()));
    unistream::writeSettings(world);

    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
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
    const QStringList lines {"С условиями, согласен ", " Тел. 8(800)", "", "Конец"};
    TestWorld world;
    SettingsStore::Values s = SettingsStore().snapshot();
    s.wideType = true;
    s.yslovia = conditions;
    s.ysloviaContact = conditions;
    QString task;
    if (provider == "Contact") {
        QDomDocument doc;
        QVERIFY(doc.setContent(SampleData::contactXml(7)));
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
    QCOMPARE(checked.textLines().mid(checked.textLines().size() - lines.size()), lines);
}

void TestHostileInput::slipKeepsSettingsTexts_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("user");
    for (const char *provider : {"Contact", "Unistream"}) {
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
    quiet.end();
    qInfo("%s receipt and slip of a 5 MB field composed in %lld ms", qPrintable(provider),
          static_cast<long long>(timer.elapsed()));

    const RegisterTask checked = RegisterTask::parse(task.toUtf8());
    QVERIFY2(checked.kind() == RegisterTask::FiscalSale, qPrintable(checked.error()));
    QString expected = QProvider::taskValue(field);
    QVERIFY(printed(checked).contains(expected));
    const RegisterTask slipTask = RegisterTask::parse(QProvider::slipCommand(slip).toUtf8());
    QVERIFY2(slipTask.kind() == RegisterTask::Slip, qPrintable(slipTask.error()));
    QVERIFY(slipTask.slipHtml().contains(expected));
}

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
