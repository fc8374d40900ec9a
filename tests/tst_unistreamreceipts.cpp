/*
 * Checks the print tasks that UnistreamReceipt builds for a transfer: the text block, the register
 * commands with amounts in kopecks, the slip HTML and the TransactionInfo fields. Some tests go
 * through QUnistreamProvider, which reads the transfer from a fixture database and writes the task
 * to a file in the shared folder. Others call UnistreamReceipt directly on a Transfer and on
 * settings values built here. The helpers rebuild the expected receipt lines of transfer 1001,
 * pick the fiscal lines out of a task and decode the base64 slip, so each test compares whole
 * outputs. LogCapture and ignored messages pin down exactly what gets logged.
 */
#include "logcapture.h"
#include "providers/qunistreamprovider.h"
#include "providers/taskcommands.h"
#include "providers/transferreader.h"
#include "providers/unistreamreceipt.h"
#include "settings/settingsstore.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "unistreamfixture.h"

#include <QtTest>

// Lets Transfer travel in a QVariant, which QTest::addColumn and QFETCH need for the records rows.
Q_DECLARE_METATYPE(Transfer)

namespace {
// The receipt text of the 1500.00 + 15.00 transfer 1001 with the short conditions.
QStringList receiptLines(const QString &title, const QString &agent, const QString &total)
{
    return {title,
            "Дата перевода:",
            " 15.03.2023",
            "Сумма денежного перевода:",
            " 1500RUB",
            "Комиссия за перевод:",
            " 15 RUB",
            "Комиссия агента:",
            " " + agent + " RUB",
            "ИТОГО: " + total + " RUB",
            "ОПЕРАЦИЯ:",
            " Стандартный денежный перевод между физическими лицами",
            "СТРАНА: РОССИЯ",
            "Отправитель:",
            " Иванов Иван Иванович",
            "Получатель:",
            " Петров Пётр Петрович",
            "РЕГИОН ПОЛУЧЕНИЯ:",
            " КИРГИЗИЯ",
            "КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:",
            " 1234567890",
            "СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ",
            "",
            "Условие 1",
            "Условие 2"};
}

// This paper feed of five line breaks goes before cut_check; in the copy and return tasks.
const char feed[] = "pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;";

QStringList fiscalLines(const QString &command)
{
    // Keeps only the item and total lines, so tests compare amounts without the text block or the
    // framing commands.
    QStringList lines;
    for (const QString &line : command.split('\n'))
        if (line.startsWith("smde;") || line.startsWith("tmde;"))
            lines << line;
    return lines;
}

// Transfer 1001 of the fixture as the reader hands it over.
Transfer transfer1001(double amount = 1500.00, double commission = 15.00)
{
    // The text fields come from QVariant's conversion of the double, so 1500.00 prints as 1500,
    // matching the receipt's amount line.
    Transfer t;
    t.id = 1001;
    t.amount = amount;
    t.amountText = QVariant(amount).toString();
    t.commission = commission;
    t.commissionText = QVariant(commission).toString();
    t.currency = "RUB";
    t.countryFrom = "РОССИЯ";
    t.senderFirstName = "Иван";
    t.senderMiddleName = "Иванович";
    t.senderLastName = "Иванов";
    t.countryTo = "КИРГИЗИЯ";
    t.receiverFirstName = "Пётр";
    t.receiverMiddleName = "Петрович";
    t.receiverLastName = "Петров";
    t.alterControl = "1234567890";
    // The receipts print date 45000 as 15.03.2023.
    t.date = 45000;
    return t;
}

// The settings of unistream::writeSettings.
SettingsStore::Values values(double rate = 1, bool agentOnFR = false)
{
    // Rate 1 makes the agent commission 1 % of the amount, and agentOnFR decides whether that
    // commission goes to the register.
    SettingsStore::Values s;
    // These two conditions lines are the last lines of receiptLines.
    s.yslovia = "Условие 1\nУсловие 2";
    s.wideType = true;
    s.comission = rate;
    s.nalogNum = 4;
    s.printComissionOnFR = agentOnFR;
    return s;
}

QString slipHtml(const QString &task)
{
    // Anything not framed as printSlip;…;\n yields an empty string, so a malformed task fails the
    // comparison instead of decoding garbage.
    if (!task.startsWith("printSlip;") || !task.endsWith(";\n"))
        return QString();
    // Drops the ten characters of printSlip; and the trailing ;\n, leaving the base64url payload
    // of the UTF-8 HTML.
    const QByteArray encoded = task.mid(10, task.size() - 12).toLatin1();
    return QString::fromUtf8(QByteArray::fromBase64(encoded, QByteArray::Base64UrlEncoding));
}
} // namespace

class TestUnistreamReceipts : public QObject
{
    Q_OBJECT
private slots:
    void wholeTasks_data();
    void wholeTasks();
    void slip_data();
    void slip();
    void exactKopecks_data();
    void exactKopecks();
    void narrowTapeAndDefaultConditions();
    void largeTotalInGeneralFormat();
    void perCashierSubfolder();
    void noTaskWithoutTransfer();
    void records_data();
    void records();
    void composedTasks_data();
    void composedTasks();
    void logLines_data();
    void logLines();
};

void TestUnistreamReceipts::wholeTasks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("agentOnFR");
    QTest::addColumn<QString>("expected");

    // With the agent on, the text shows agent commission 15 and total 1530; with it off, 0 and
    // 1515.
    const QString saleOn = unistream::textBlock(receiptLines("КАССОВЫЙ ЧЕК № 1001", "15", "1530"));
    const QString saleOff = unistream::textBlock(receiptLines("КАССОВЫЙ ЧЕК № 1001", "0", "1515"));
    const QString returnOn
            = unistream::textBlock(receiptLines("КАССОВЫЙ ЧЕК ВОЗВРАТА № 1001", "15", "1530"));
    const QString returnOff
            = unistream::textBlock(receiptLines("КАССОВЫЙ ЧЕК ВОЗВРАТА № 1001", "0", "1515"));

    // The tmde total of 153000 kopecks is 150000 + 1500 + 1500.
    QTest::newRow("sale, agent on the register")
            << "sale" << true
            << QStringList {saleOn,
                            "b;0;;",
                            "smde;Денежный перевод;150000;1000;4;0",
                            "smde;Комиссия за денежный перевод;1500;1000;4;0",
                            "smde;Комиссия агента;1500;1000;4;0",
                            "tmde;153000;0;0;0;4;0;0;0;",
                            "cut_check;",
                            "d;",
                            "get_fiscal_mark;0;"}
                       .join('\n');
    // With the agent off the sale drops the agent item completely, so the total is 151500.
    QTest::newRow("sale, agent off")
            << "sale" << false
            << QStringList {saleOff,
                            "b;0;;",
                            "smde;Денежный перевод;150000;1000;4;0",
                            "smde;Комиссия за денежный перевод;1500;1000;4;0",
                            "tmde;151500;0;0;0;4;0;0;0;",
                            "cut_check;",
                            "d;",
                            "get_fiscal_mark;0;"}
                       .join('\n');
    // A copy holds the text block, a feed and a cut, with no fiscal commands.
    QTest::newRow("copy") << "copy" << true << QStringList {saleOn, feed, "cut_check;"}.join('\n');
    // A return opens with b;1;; instead of b;0;; and feeds paper before the cut.
    QTest::newRow("return, agent on the register")
            << "return" << true
            << QStringList {returnOn,
                            "b;1;;",
                            "smde;Денежный перевод;150000;1000;4;0",
                            "smde;Комиссия за денежный перевод;1500;1000;4;0",
                            "smde;Комиссия агента;1500;1000;4;0",
                            "tmde;153000;0;0;0;4;0;0;0;",
                            feed,
                            "cut_check;",
                            "d;",
                            "get_fiscal_mark;0;"}
                       .join('\n');
    // Unlike the sale, the return keeps the agent item, with 0 kopecks, when the agent is off.
    QTest::newRow("return, agent off")
            << "return" << false
            << QStringList {returnOff,
                            "b;1;;",
                            "smde;Денежный перевод;150000;1000;4;0",
                            "smde;Комиссия за денежный перевод;1500;1000;4;0",
                            "smde;Комиссия агента;0;1000;4;0",
                            "tmde;151500;0;0;0;4;0;0;0;",
                            feed,
                            "cut_check;",
                            "d;",
                            "get_fiscal_mark;0;"}
                       .join('\n');
}

void TestUnistreamReceipts::wholeTasks()
{
    QFETCH(QString, kind);
    QFETCH(bool, agentOnFR);
    QFETCH(QString, expected);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    unistream::writeSettings(world, {{"Slip/printComissionOnFR", agentOnFR}});

    QUnistreamProvider provider;
    // The dated name is used unchanged as the file name in the shared folder.
    const QString name = "print-2024-01-31_12_00_00_000.txt";
    const QString file = world.shared() + "/" + name;
    bool written = false;
    // The return writes its file without logging the path, while sale and copy must log the file
    // they wrote.
    if (kind == "return") {
        written = provider.printReturnSaleCheck(1001, false, name);
    } else {
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("void QUnistreamProvider::printSaleCheck(quint64, bool, "
                                        "bool, QString) Задание выгружено в файл \""
                                        + file + "\""));
        // The second argument picks a fiscal sale over a copy.
        written = provider.printSaleCheck(1001, kind == "sale", true, name);
    }
    QVERIFY(written);
    QCOMPARE(unistream::readTask(file), expected);
}

void TestUnistreamReceipts::slip_data()
{
    QTest::addColumn<QString>("fMark");
    QTest::addColumn<QString>("fNum");
    QTest::addColumn<QStringList>("footer");
    // A fiscal mark alone adds the footer from the SlipPrint settings, with an empty document
    // number.
    QTest::newRow("fiscal mark without number") << "3826540712"
                                                << ""
                                                << QStringList {"СНО:         УСН",
                                                                "Сайт ФНС:    www.nalog.gov.ru",
                                                                "Пользователь: ООО Ромашка",
                                                                "Адрес:       Москва, Тверская 1",
                                                                "Кассир:      Сидорова А.",
                                                                "ИНН:         7701234567",
                                                                "ЗН ККТ:      0001234",
                                                                "ФПД:         3826540712",
                                                                "ФД №:         "};
    // A number without a fiscal mark gives no footer at all.
    QTest::newRow("number without fiscal mark") << ""
                                                << "77" << QStringList {};
}

void TestUnistreamReceipts::slip()
{
    QFETCH(QString, fMark);
    QFETCH(QString, fNum);
    QFETCH(QStringList, footer);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    // The slip shows the agent's commission even when the register does not get it.
    unistream::writeSettings(world,
                             {{"Slip/printComissionOnFR", false},
                              {"SlipPrint/SNO", "УСН"},
                              {"SlipPrint/User", "ООО Ромашка"},
                              {"SlipPrint/Address", "Москва, Тверская 1"},
                              {"SlipPrint/Kassir", "Сидорова А."},
                              {"SlipPrint/INN", "7701234567"},
                              {"SlipPrint/SNKKT", "0001234"}});

    // These are the row openings exactly as the slip emits them, spacing included, since the HTML
    // is compared line by line.
    const QString p10 = "<tr><td style=\"font-size:10pt;\">";
    const QString p8c = "<tr><td style=\"font-size:8pt;\" align=\"center\">";
    QStringList expected {"<html><body margins=\"0\"  width=\"100%\" >", "<br />",
                          "<table align=\"center\" border=\"0\" width=\"85%\" cellspacing=\"0\" "
                          "cellpadding=\"3\"  >  "};
    // Each row adds three lines: the opening tag, the content and the closing tag.
    const auto row = [&expected](const QString &opening, const QString &content) {
        expected << opening << content << "</td></tr>";
    };
    row("<tr><td style=\"font-size:12pt;\"   align=\"center\">", "<b>КАССОВЫЙ ЧЕК №1001</b>");
    row(p10, "<b>Дата перевода:</b>");
    row(p10, " 15.03.2023");
    row(p10, "<b>Сумма перевода:</b>");
    row(p10, " 1500RUB");
    row(p10, "<b>Комиссия системы:</b>");
    row(p10, " 15 RUB");
    row(p10, "<b>Комиссия агента:</b>");
    // The slip shows 15 here, and its total of 1530 includes it: 1500 + 15 + 15.
    row(p10, " 15 RUB");
    row("<tr><td style=\"font-size:12pt;\">", "<b>ИТОГО:</b> 1530 RUB");
    row(p10, "<b>ОПЕРАЦИЯ:</b>");
    row(p10, " Стандартный денежный перевод между физическими лицами");
    row(p10, "<b>СТРАНА:</b> РОССИЯ");
    row(p10, "<b>ОТПРАВИТЕЛЬ:</b>");
    row(p10, " Иванов Иван Иванович");
    row(p10, "<b>ПОЛУЧАТЕЛЬ:</b>");
    row(p10, " Петров Пётр Петрович");
    row(p10, "<b>РЕГИОН ПОЛУЧЕНИЯ:</b>");
    row(p10, " КИРГИЗИЯ</font>");
    row("<tr><td style=\"font-size:11pt;\" align=\"center\">",
        "<b>КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:</b>");
    row("<tr><td style=\"font-size:14pt;\" align=\"center\">", "<b> 1234567890</b>");
    row(p8c, "СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ");
    row(p8c, "Условие 1");
    row(p8c, "Условие 2");
    // The footer rows use their own 8pt opening without centring.
    for (const QString &line : footer)
        row("<tr><td style=\"font-size:8pt;\">", line);
    expected << "</table><br /><br /></body></html>";

    QUnistreamProvider provider;
    const QString file = world.shared() + "/print-1.txt";
    // The slip logs its signature first and then the quoted path, and both must appear.
    QTest::ignoreMessage(QtDebugMsg,
                         "void QUnistreamProvider::printSlipSaleCheck(quint64, "
                         "QString, QString, QString)");
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable("void QUnistreamProvider::printSlipSaleCheck(quint64, QString, "
                                    "QString, QString) \""
                                    + file + "\""));
    QVERIFY(provider.printSlipSaleCheck(1001, fMark, fNum, "print-1.txt"));
    const QString task = unistream::readTask(file);
    QCOMPARE(slipHtml(task).split('\n'), expected);
}

void TestUnistreamReceipts::exactKopecks_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("commission");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("agentText"); // as the receipt's text shows them
    QTest::addColumn<QString>("totalText");
    // Builds the four fiscal lines. The total line is always the sum of the three kopeck amounts.
    const auto fiscal = [](qint64 amount, qint64 commission, qint64 agent) {
        return QStringList {
                QString("smde;Денежный перевод;%1;1000;4;0").arg(amount),
                QString("smde;Комиссия за денежный перевод;%1;1000;4;0").arg(commission),
                QString("smde;Комиссия агента;%1;1000;4;0").arg(agent),
                QString("tmde;%1;0;0;0;4;0;0;0;").arg(amount + commission + agent)};
    };
    // 0.29 roubles is 29 kopecks with no loss, and the text shows the total as 0.29.
    QTest::newRow("0.29") << 0.29 << 0.0 << 0.0 << fiscal(29, 0, 0) << "0"
                          << "0.29";
    // 123429 + 1234 = 124663 kopecks, and the text shows this as 1246.63.
    QTest::newRow("1234.29 + 12.34") << 1234.29 << 12.34 << 0.0 << fiscal(123429, 1234, 0) << "0"
                                     << "1246.63";
    // In doubles 0.57 % of 100.00 truncates to 56 kopecks.
    QTest::newRow("0.57 % of 100.00") << 100.0 << 1.0 << 0.57 << fiscal(10000, 100, 57) << "0.57"
                                      << "101.57";
    // 12.3429 roubles: the fraction of a kopeck is still dropped.
    QTest::newRow("1 % of 1234.29") << 1234.29 << 0.0 << 1.0 << fiscal(123429, 0, 1234) << "12.3429"
                                    << "1246.63";
    // The rate to its last decimal: 124.875 kopecks, never 125 from a rate rounded to 1.13.
    QTest::newRow("1.125 % of 111.00")
            << 111.0 << 0.0 << 1.125 << fiscal(11100, 0, 124) << "1.24875"
            << "112.249";
    // 1.125 % of 1100483.00 is 12380.43375 roubles, which truncates to 1238043 kopecks. The text
    // keeps six significant digits: 12380.4 and 1.11286e+06.
    QTest::newRow("1.125 % of 1100483.00")
            << 1100483.0 << 0.0 << 1.125 << fiscal(110048300, 0, 1238043) << "12380.4"
            << "1.11286e+06";
    // 0.123456 % of 1000000 is exactly 1234.56 roubles, or 123456 kopecks.
    QTest::newRow("0.123456 % of 1000000.00")
            << 1000000.0 << 0.0 << 0.123456 << fiscal(100000000, 0, 123456) << "1234.56"
            << "1.00123e+06";
    // Ties of the general format go to the even digit, as printf prints them.
    QTest::newRow("total 100000.5") << 100000.0 << 0.5 << 0.0 << fiscal(10000000, 50, 0) << "0"
                                    << "100000";
    // 1234565 lies halfway between 1.23456e+06 and 1.23457e+06 and prints with the even digit.
    QTest::newRow("total 1234565") << 1234560.0 << 5.0 << 0.0 << fiscal(123456000, 500, 0) << "0"
                                   << "1.23456e+06";
    // Past 2^31 kopecks, exact.
    QTest::newRow("21474836.48 at 99.99 %")
            << 21474836.48 << 0.0 << 99.99 << fiscal(2147483648, 0, 2147268899) << "2.14727e+07"
            << "4.29475e+07";
}

void TestUnistreamReceipts::exactKopecks()
{
    QFETCH(double, amount);
    QFETCH(double, commission);
    QFETCH(double, rate);
    QFETCH(QStringList, expected);
    QFETCH(QString, agentText);
    QFETCH(QString, totalText);
    const Transfer t = transfer1001(amount, commission);
    const SettingsStore::Values s = values(rate, true);
    // Builds a fiscal sale so that the item lines compared below are present.
    const QString sale = UnistreamReceipt::sale(t, s, true).command;
    QCOMPARE(fiscalLines(sale), expected);
    // The return must carry the same amounts as the sale.
    QCOMPARE(fiscalLines(UnistreamReceipt::returnSale(t, s).command), expected);
    // The text block is the first line of the task, with #kkm_br# between printed lines.
    const QStringList text = sale.split('\n').at(0).split("#kkm_br#");
    QVERIFY2(text.contains(" " + agentText + " RUB"), qPrintable(text.join('|')));
    QVERIFY2(text.contains("ИТОГО: " + totalText + " RUB"), qPrintable(text.join('|')));
}

void TestUnistreamReceipts::narrowTapeAndDefaultConditions()
{
    TestWorld world;
    QVERIFY(world.isValid());
    Transfer t = transfer1001();
    t.senderLastName = "Константинопольский";
    t.senderFirstName = "Александр";
    t.senderMiddleName = "Ильинична";
    // Without a conditions text of its own the settings give the built-in one.
    world.writeSettings({{"Slip/wideType", false}});
    const SettingsStore::Values s = SettingsStore().snapshot();
    QVERIFY(!s.yslovia.isEmpty());

    // Narrow tape wraps at 34 characters, so the 40-character sender line splits into 34 and 6.
    const QString block = UnistreamReceipt::sale(t, s, false).command.split('\n').at(0);
    const QString sender = " Константинопольский Александр Ильинична";
    QCOMPARE(sender.size(), 40);
    QVERIFY2(block.contains("#kkm_br#" + sender.left(34) + "#kkm_br#" + sender.mid(34)
                            + "#kkm_br#Получатель:#kkm_br#"),
             qPrintable(block));
    QVERIFY2(block.endsWith("#kkm_br##kkm_br#;"), qPrintable(block));
}

void TestUnistreamReceipts::largeTotalInGeneralFormat()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    // Amount 1234567.5 with no commission, and the rate is set to 0 below, so the total equals the
    // amount.
    QVERIFY(db.addTransfer(unistream::transfer(1001, 1234567.5, 0.0)));
    unistream::writeSettings(world, {{"Slip/comission", 0}});

    const SettingsStore::Values s = SettingsStore().snapshot();
    const TransferReader::Result<Transfer> t = TransferReader().transfer(s, 1001);
    QVERIFY(t);
    const TransactionInfo r = UnistreamReceipt::sale(*t.value, s, true);
    // The amount line keeps every digit, while the total goes through the general format as
    // 1.23457e+06. The register still gets exactly 123456750 kopecks.
    QVERIFY2(r.command.contains("#kkm_br# 1234567.5RUB#kkm_br#"), qPrintable(r.command));
    QVERIFY2(r.command.contains("#kkm_br#ИТОГО: 1.23457e+06 RUB#kkm_br#"), qPrintable(r.command));
    QVERIFY(r.command.contains("\ntmde;123456750;0;0;0;4;0;0;0;\n"));
    // Summa stays the exact double, not the shortened text.
    QCOMPARE(r.summa, 1234567.5);
}

void TestUnistreamReceipts::perCashierSubfolder()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001))); // cashier 7
    // splitKassir puts every task in a subfolder named after the transfer's cashier.
    unistream::writeSettings(world, {{"Base/splitKassir", true}});

    QUnistreamProvider provider;
    const QString name = "print-2024-01-31_12_00_00_000.txt";
    const QString file = world.shared() + "/7/" + name;
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable("void QUnistreamProvider::printSaleCheck(quint64, bool, bool, "
                                    "QString) Задание выгружено в файл \""
                                    + file + "\""));
    QVERIFY(provider.printSaleCheck(1001, true, false, name));
    QVERIFY(unistream::readTask(file).endsWith("get_fiscal_mark;0;"));
    QVERIFY(provider.printReturnSaleCheck(1001, true, "print-r.txt"));
    QVERIFY(QFile::exists(world.shared() + "/7/print-r.txt"));
    QVERIFY(provider.printSlipSaleCheck(1001, "1", "2", "print-s.txt"));
    QVERIFY(QFile::exists(world.shared() + "/7/print-s.txt"));
    // Only the cashier folder exists at the top level, so no task landed beside it.
    QCOMPARE(QDir(world.shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"7"});
}

void TestUnistreamReceipts::noTaskWithoutTransfer()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    unistream::writeSettings(world);

    QUnistreamProvider provider;
    // Sale and copy both fail for a missing id, as do the return and the slip below, and none of
    // them leaves a file.
    QVERIFY(!provider.printSaleCheck(999, true, false, "print-a.txt"));
    QVERIFY(!provider.printSaleCheck(999, false, false, "print-b.txt"));
    QVERIFY(!provider.printReturnSaleCheck(999, true, "print-c.txt"));
    QVERIFY(!provider.printSlipSaleCheck(999, "1", "2", "print-d.txt"));
    QVERIFY(QDir(world.shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    const TransferReader::Result<Transfer> missing
            = TransferReader().transfer(SettingsStore().snapshot(), 999);
    QVERIFY(!missing);
    // The reader gives NotFound as the failure for id 999.
    QCOMPARE(missing.failure, TransferReader::Failure::NotFound);
    // The same provider still prints a transfer that exists.
    QVERIFY(provider.printSaleCheck(1001, true, false, "print-e.txt"));
}

void TestUnistreamReceipts::records_data()
{
    QTest::addColumn<Transfer>("transfer");
    QTest::addColumn<bool>("agentOnFR");
    QTest::addColumn<QString>("saleFio");
    QTest::addColumn<QString>("returnFio");
    QTest::addColumn<double>("summa");
    QTest::addColumn<QDateTime>("datetime");
    QTest::addColumn<QString>("operation");

    const QDateTime march(QDate(2023, 3, 15), QTime(0, 0));
    const QString standard = "Стандартный денежный перевод между физическими лицами";
    // The sale fio adds the countries in brackets and the return fio leaves them out. Summa is
    // 1530 with the agent on and 1515 with it off.
    QTest::newRow("agent on the register")
            << transfer1001() << true << "Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)"
            << "Иванов И И -> Петров П П" << 1530.0 << march << standard;
    QTest::newRow("agent off") << transfer1001() << false
                               << "Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)"
                               << "Иванов И И -> Петров П П" << 1515.0 << march << standard;
    // Empty countries still leave empty brackets in the sale fio. A missing middle name leaves an
    // empty initial with its space kept, and type 300 selects the universal bank payment.
    Transfer t = transfer1001();
    t.countryFrom.clear();
    t.countryTo = QString();
    t.receiverMiddleName.clear();
    t.senderFirstName = "Ёжик";
    t.type = 300;
    // Date 0 maps to 1899-12-30.
    t.date = 0;
    QTest::newRow("no countries, no middle name")
            << t << false << "Иванов Ё И () -> Петров П  ()"
            << "Иванов Ё И -> Петров П " << 1515.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0))
            << "Универсальный банковский платеж";
    // 1 % of 0.29 is 0.0029, and summa keeps that fraction of a kopeck, unlike the register lines.
    t = transfer1001(0.29, 12.34);
    t.type = 100;
    // The control number is copied as is, letters and dash included.
    t.alterControl = "АБ-12";
    QTest::newRow("small amount, letters in the control number")
            << t << true << "Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)"
            << "Иванов И И -> Петров П П" << 0.29 + 12.34 + 0.0029 << march
            << "Пополнение банковского счета или электронного кошелька";
}

void TestUnistreamReceipts::records()
{
    QFETCH(Transfer, transfer);
    QFETCH(bool, agentOnFR);
    QFETCH(QString, saleFio);
    QFETCH(QString, returnFio);
    QFETCH(double, summa);
    QFETCH(QDateTime, datetime);
    QFETCH(QString, operation);
    const SettingsStore::Values s = values(1, agentOnFR);
    const TransactionInfo sale = UnistreamReceipt::sale(transfer, s, true);
    const TransactionInfo ret = UnistreamReceipt::returnSale(transfer, s);
    QCOMPARE(sale.fio_from_to, saleFio);
    QCOMPARE(ret.fio_from_to, returnFio);
    // Sale and return agree on every field except fio.
    for (const TransactionInfo &r : {sale, ret}) {
        QCOMPARE(r.tr_id, quint64(1001));
        QCOMPARE(r.summa, summa);
        QCOMPARE(r.alter_control, transfer.alterControl);
        QCOMPARE(r.countries, QString());
        QCOMPARE(r.datetime, datetime);
        QCOMPARE(r.provider, QString("Unistream"));
        QCOMPARE(r.operation, operation);
    }
}

void TestUnistreamReceipts::composedTasks_data()
{
    QTest::addColumn<bool>("fiscal");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<QStringList>("commands");
    const QStringList fiscal {"b;0;;",
                              "smde;Денежный перевод;150000;1000;4;0",
                              "smde;Комиссия за денежный перевод;1500;1000;4;0",
                              "tmde;151500;0;0;0;4;0;0;0;",
                              "cut_check;",
                              "d;",
                              "get_fiscal_mark;0;"};
    QTest::newRow("fiscal, wide") << true << true << "Условие 1\nУсловие 2" << fiscal;
    // The literal %1 in the conditions must come out unchanged, and the blank line stays an empty
    // printed line.
    QTest::newRow("copy, narrow") << false << false << "Условие 1\n\nУсловие %1"
                                  << QStringList {feed, "cut_check;"};
    // Empty conditions still add one empty line, because splitting an empty string gives one empty
    // part.
    QTest::newRow("no conditions") << true << true << "" << fiscal;
}

void TestUnistreamReceipts::composedTasks()
{
    QFETCH(bool, fiscal);
    QFETCH(bool, wide);
    QFETCH(QString, conditions);
    QFETCH(QStringList, commands);
    SettingsStore::Values s = values();
    s.wideType = wide;
    s.yslovia = conditions;

    const QStringList text
            = receiptLines("КАССОВЫЙ ЧЕК № 1001", "0", "1515").mid(0, 23) + conditions.split('\n');
    // The block is 55 characters per line on wide tape and 34 on narrow.
    const QString block = TaskCommands::textBlock(text, wide ? 55 : 34);
    // The sale logs its quoted text block at debug level.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("\"" + block + "\""));
    QCOMPARE(UnistreamReceipt::sale(transfer1001(), s, fiscal).command,
             (QStringList {block} + commands).join('\n'));
}

void TestUnistreamReceipts::logLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint64>("trId");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QStringList>("expected"); // "<file>" stands for the task's path

    const QString block
            = "\"" + unistream::textBlock(receiptLines("КАССОВЫЙ ЧЕК № 1001", "0", "1515")) + "\"";
    const QString sale = "void QUnistreamProvider::printSaleCheck(quint64, bool, bool, QString) ";
    const QString slip
            = "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)";
    QTest::newRow("sale") << "sale" << quint64(1001) << false
                          << QStringList {block, sale + "Задание выгружено в файл \"<file>\""};
    QTest::newRow("copy, split by cashier")
            << "copy" << quint64(1001) << true
            << QStringList {block, sale + "Задание выгружено в файл \"<file>\""};
    // A return logs nothing on this path.
    QTest::newRow("return") << "return" << quint64(1001) << false << QStringList {};
    QTest::newRow("slip") << "slip" << quint64(1001) << false
                          << QStringList {slip, slip + " \"<file>\""};
    // For a missing transfer with split on, the cashier lookup logs a Qt warning about an
    // unpositioned query and then cashier 0, and no task write is logged.
    QTest::newRow("sale of a missing transfer, split by cashier")
            << "sale" << quint64(999) << true
            << QStringList {"QSqlQuery::value: not positioned on a valid record",
                            "ID= 999  cashier 0"};
}

void TestUnistreamReceipts::logLines()
{
    QFETCH(QString, kind);
    QFETCH(quint64, trId);
    QFETCH(bool, split);
    QFETCH(QStringList, expected);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    unistream::writeSettings(world,
                             {{"Slip/printComissionOnFR", false}, {"Base/splitKassir", split}});

    QUnistreamProvider provider;
    const QString name = "print-1.txt";
    // When split is on, cashier 7 of transfer 1001 names the subfolder.
    const QString file = world.shared() + (split ? "/7/" : "/") + name;
    LogCapture log;
    if (kind == "sale" || kind == "copy")
        provider.printSaleCheck(trId, kind == "sale", false, name);
    else if (kind == "return")
        provider.printReturnSaleCheck(trId, true, name);
    else
        provider.printSlipSaleCheck(trId, QString(), QString(), name);
    // The placeholder is filled only here because the path depends on split.
    expected.replaceInStrings("<file>", file);
    QCOMPARE(log.all(), expected);
}

QTEST_MAIN(TestUnistreamReceipts)
#include "tst_unistreamreceipts.moc"
