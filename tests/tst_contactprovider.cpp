/*
 * Tests a provider that reads transfer documents from a shared folder and writes print tasks back
 * into it. A scan picks up files ending in ".xml", in name order, and parses each one. It hands
 * each record on through sigStoreNewTransaction or a batch taker and removes the file; a file that
 * does not parse stays where it is. With a settle time set, a file that never parses is renamed
 * with ".rejected" and raises one alert. printSaleCheck and printSlipSaleCheck turn a document
 * into a task file of printer commands in the folder named by Base/path. Each test writes its
 * world's settings before creating the provider and checks log lines through LogCapture or
 * ignoreMessage.
 */
#include "logcapture.h"
#include "providers/contactreceipt.h"
#include "providers/qcontactprovider.h"
#include "providers/taskcommands.h"
#include "providers/transactioninfo.h"
#include "testworld.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Log lines carry the emitting function's full signature and a trailing space in front. These
// prefixes let the tests match whole lines.
const QString sigSale = "void QContactProvider::printSaleCheck(QString, bool, bool, QString) ";
const QString sigSlip
        = "void QContactProvider::printSlipSaleCheck(QString, QString, QString, QString) ";
const QString parse = "void QContactProvider::parseTaskFile(QString) ";
const QString getValueSig = "QVariant QContactProvider::getValue(QDomElement, QString) ";
// The command line a non-fiscal copy gets after its text: "pm;" followed by five #kkm_br#
// separators.
const QString feed = "pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;";

// Fixtures are read as raw bytes. A missing fixture stops the whole run through qFatal instead of
// failing a single test.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(OSTREL_FIXTURES_DIR "/contact/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return f.readAll();
}

// The fixtures are Windows-1251 bytes. This gives the text the provider is expected to keep.
QString fromCp1251(const QByteArray &bytes)
{
    return QTextCodec::codecForName("Windows-1251")->toUnicode(bytes);
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A failed read returns a marker that includes the path, so a QCOMPARE against task text shows
// which file was missing.
QString readTask(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<no task " + path + ">";
    return QString::fromUtf8(f.readAll());
}

// The first argument of the i-th captured signal, read back as TransactionInfo. This needs the
// metatype registered in initTestCase.
TransactionInfo record(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<TransactionInfo>();
}

// A Contact document: a plain transfer, changed by the given elements (an invalid value drops
// the element).
QString document(const QVariantMap &changes)
{
    // The base document is a ruble transfer of 1000.00 with reference 7, dated 5 March 2017, with
    // full sender and receiver names.
    QList<QPair<QString, QString>> elements {
            {"trnReference", "7"},  {"trnDate", "20170305"},   {"trnAmount", "1000.00"},
            {"trnCurrency", "RUB"}, {"RsbFeesLocal", "0"},     {"trnReason", "Перевод"},
            {"sName", "Иван"},      {"sLastName", "Петров"},   {"sSurName", "Иванович"},
            {"bName", "Анна"},      {"bLastName", "Сидорова"}, {"bSurName", "Петровна"}};
    // A key that is already present takes the new value in place, keeping the element order. An
    // unknown key is appended at the end.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        bool found = false;
        for (auto &e : elements) {
            if (e.first == it.key()) {
                e.second = it.value().toString();
                found = true;
            }
        }
        if (!found)
            elements.append({it.key(), it.value().toString()});
    }
    QString xml = "<RESPONSE>\n";
    for (const auto &e : elements) {
        // An element is written unless its key was given with an invalid QVariant. For example,
        // {{"sName", QVariant()}} leaves sName out entirely, and appended keys work the same way.
        if (!changes.contains(e.first) || changes.value(e.first).isValid())
            xml += QString(" <%1>%2</%1>\n").arg(e.first, e.second);
    }
    return xml + "</RESPONSE>\n";
}

void writeSettings(const TestWorld &world, const QVariantMap &values)
{
    // Base/path always points at the world's shared folder, and the conditions text that saleCheck
    // appends to every expected receipt is always set. Extra values follow these defaults in the
    // list.
    QList<QPair<QString, QVariant>> all {{"Base/path", world.shared()},
                                         {"Slip/ysloviaContact", "Условия"}};
    for (auto it = values.begin(); it != values.end(); ++it)
        all.append({it.key(), it.value()});
    // A key given in values comes after its default. fullReceiptTask shows the later conditions
    // text being the one printed.
    world.writeSettings(all);
}
} // namespace

class TestContactProvider : public QObject
{
    Q_OBJECT
private slots:
    // Registers TransactionInfo before any test, so signal spies can hold it and record() can read
    // it back.
    void initTestCase();
    void scanTakesOnlyTaskFilesInNameOrder();
    void recordOfFullTransfer();
    void recordWithMissingElements();
    void fileStaysUntilItParses_data();
    void fileStaysUntilItParses();
    void fileThatNeverParsesIsSetAside_data();
    void fileThatNeverParsesIsSetAside();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void eachFilesTextLoggedOnce();

    void fullReceiptTask();
    void saleCheck_data();
    void saleCheck();
    void slip_data();
    void slip();
    void noTaskForBadDocument_data();
    void noTaskForBadDocument();
    void unwritableTaskIsReported();
    void recordOfDocument_data();
    void recordOfDocument();
    void decodesEachEncoding_data();
    void decodesEachEncoding();
    void logLinesInOrder_data();
    void logLinesInOrder();
};

void TestContactProvider::initTestCase()
{
    TransactionInfo::registerMetaType();
}

// One scan of a folder that mixes task files, near-miss names, a folder, and a print task with its
// answer.
void TestContactProvider::scanTakesOnlyTaskFilesInNameOrder()
{
    TestWorld world;
    writeSettings(world, {});
    const QString dir = world.shared();
    QVERIFY(writeFile(dir + "/b.xml", document({{"trnReference", "2"}}).toUtf8()));
    QVERIFY(writeFile(dir + "/A.xml", document({{"trnReference", "1"}}).toUtf8()));
    QVERIFY(writeFile(dir + "/C.XML", document({{"trnReference", "3"}}).toUtf8()));
    // Only names that end in ".xml": a copy or a near name is no task.
    QVERIFY(writeFile(dir + "/d.xml.bak", document({{"trnReference", "4"}}).toUtf8()));
    QVERIFY(writeFile(dir + "/e.xmlx", document({{"trnReference", "5"}}).toUtf8()));
    // A folder whose name ends in ".xml" is not a file and must be skipped.
    QVERIFY(QDir(dir).mkdir("x.xml"));
    // A print task and its answer share the folder and must be left alone.
    QVERIFY(writeFile(dir + "/print-2017-03-05_10_00_00_000.txt", "x;"));
    QVERIFY(writeFile(dir + "/print-2017-03-05_10_00_00_000.txt.answer", "a;b;c;d"));

    QContactProvider provider;
    QSignalSpy spy(&provider, &QContactProvider::sigStoreNewTransaction);
    LogCapture log;
    provider.scan();

    // A.xml, b.xml and C.XML give ids 1, 2 and 3. The order ignores case, and the upper-case
    // extension counts too.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(record(spy, 0).tr_id, quint64(1));
    QCOMPARE(record(spy, 1).tr_id, quint64(2));
    QCOMPARE(record(spy, 2).tr_id, quint64(3));
    // The three files that were taken are gone; everything else is still there.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"d.xml.bak", "e.xmlx", "print-2017-03-05_10_00_00_000.txt",
                          "print-2017-03-05_10_00_00_000.txt.answer", "x.xml"}));
    QCOMPARE(readTask(dir + "/print-2017-03-05_10_00_00_000.txt"), QString("x;"));
    // The folder named x.xml must not show up as a file that could not be opened.
    QCOMPARE(log.countExactly(QtCriticalMsg, parse + "Не могу открыть файл с заданием КОНТАКТ"), 0);
}

void TestContactProvider::recordOfFullTransfer()
{
    TestWorld world;
    writeSettings(world, {});
    const QByteArray bytes = fixture("transfer.xml");
    QVERIFY(writeFile(world.shared() + "/transfer.xml", bytes));

    QContactProvider provider;
    QSignalSpy spy(&provider, &QContactProvider::sigStoreNewTransaction);
    // ignoreMessage fails the test if the line never arrives, so these two debug lines are
    // required as well as kept out of the output.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(getValueSig + "Value( \"trnReference\" )= \"12345\""));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(parse + "EMIT"));
    provider.scan();

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).userType(), qMetaTypeId<TransactionInfo>());
    const TransactionInfo info = record(spy, 0);
    // The record keeps the whole document as text, decoded from Windows-1251.
    QCOMPARE(info.command, fromCp1251(bytes));
    QVERIFY(info.command.contains("<sName>Иван</sName>"));
    QCOMPARE(info.tr_id, quint64(12345));
    QCOMPARE(info.alter_control, QString("12345"));
    QCOMPARE(info.summa, 1000.0);
    // Sender and receiver each appear as the first name plus the first letter of the last name.
    QCOMPARE(info.fio_from_to, QString("Иван П -> Анна С"));
    QCOMPARE(info.countries, QString("Россия -> Таджикистан"));
    // trnDate in yyyyMMdd form gives midnight of that day.
    QCOMPARE(info.datetime, QDateTime(QDate(2017, 3, 5), QTime(0, 0)));
    QCOMPARE(info.provider, QString("Contact"));
    QCOMPARE(info.operation, QString("Перевод без открытия счета"));
    // The file is gone once its record was emitted.
    QVERIFY(!QFile::exists(world.shared() + "/transfer.xml"));
}

void TestContactProvider::recordWithMissingElements()
{
    TestWorld world;
    writeSettings(world, {});
    // A fixture with no trnAmount and a reference that is not a number.
    QVERIFY(writeFile(world.shared() + "/no-amount.xml", fixture("no-amount.xml")));

    QContactProvider provider;
    QSignalSpy spy(&provider, &QContactProvider::sigStoreNewTransaction);
    LogCapture log;
    provider.scan();

    QCOMPARE(spy.count(), 1);
    const TransactionInfo info = record(spy, 0);
    // The id is 0 when the reference does not read as a number, while alter_control keeps the text
    // as it is.
    QCOMPARE(info.tr_id, quint64(0));
    QCOMPARE(info.alter_control, QString("A-1"));
    QVERIFY(!info.datetime.isValid());
    QCOMPARE(info.summa, 0.0);
    // Missing names leave empty parts around the arrow, and the record is still emitted.
    QCOMPARE(info.fio_from_to, QString("  ->  "));
    QCOMPARE(info.countries, QString(" -> "));
    QCOMPARE(info.operation, QString("Перевод"));
    // Exactly one critical line names the missing amount element.
    QCOMPARE(log.countExactly(QtCriticalMsg,
                              getValueSig
                                      + "Указанный key= \"trnAmount\"  в представленном "
                                        "XML не найден"),
             1);
    QVERIFY(!QFile::exists(world.shared() + "/no-amount.xml"));
}

// A file cut in half, as if still being copied in, and a document under another root element. Each
// gives its own critical line.
void TestContactProvider::fileStaysUntilItParses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QByteArray full = fixture("transfer.xml");
    QTest::newRow("still being written")
            << full.left(full.size() / 2) << parse + "Не правильный форма XML";
    QTest::newRow("other root") << QByteArray("<ANSWER><trnReference>1</trnReference></ANSWER>")
                                << parse + "Заголовок RESPONSE не найден";
}

// With no settle time set, a file that does not parse stays in place and is retried on every scan.
void TestContactProvider::fileStaysUntilItParses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestWorld world;
    writeSettings(world, {});
    const QString path = world.shared() + "/task.xml";
    QVERIFY(writeFile(path, content));

    QContactProvider provider;
    QSignalSpy spy(&provider, &QContactProvider::sigStoreNewTransaction);
    {
        LogCapture log;
        provider.scan();
        // One critical line per scan, and no other critical lines.
        QCOMPARE(log.countExactly(QtCriticalMsg, message), 1);
        provider.scan();
        QCOMPARE(log.countExactly(QtCriticalMsg, message), 2);
        QCOMPARE(log.messages(QtCriticalMsg).size(), 2);
    }
    QCOMPARE(spy.count(), 0);
    QVERIFY(QFile::exists(path));

    // Once the file is complete, the next scan takes it like any other.
    QVERIFY(writeFile(path, fixture("transfer.xml")));
    provider.scan();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(record(spy, 0).tr_id, quint64(12345));
    QVERIFY(!QFile::exists(path));
}

void TestContactProvider::fileThatNeverParsesIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // Cut short inside a long value: under the size limit, never a document.
    QTest::newRow("unterminated 900 KB")
            << QByteArray("<RESPONSE><trnReference>7</trnReference><trnAdditionalInfo>")
                    + QByteArray(900 * 1024, 'x');
    // Another root element never becomes a document, however long the file waits.
    QTest::newRow("other root") << QByteArray("<ANSWER><trnReference>1</trnReference></ANSWER>");
}

// With a settle time and a batch taker, a file that never parses is renamed with ".rejected" after
// enough scans. It keeps its bytes, and raises exactly one alert and one critical line.
void TestContactProvider::fileThatNeverParsesIsSetAside()
{
    QFETCH(QByteArray, content);
    TestWorld world;
    writeSettings(world, {});
    const QString path = world.shared() + "/task.xml";
    QVERIFY(writeFile(path, content));

    QContactProvider provider;
    provider.setDeskId("desk");
    provider.setSettleTime(300);
    int batches = 0;
    // Counts every batch handed on; nothing in this folder may reach it.
    provider.setBatchTaker([&batches](const QList<TransactionInfo> &) {
        ++batches;
        return true;
    });
    QSignalSpy alerts(&provider, &QContactProvider::sigAlert);
    LogCapture log;
    int passes = 0;
    // Scans in a loop until the renamed file appears, for up to 10 seconds. The comma expression
    // counts a pass, scans, then tests for the file.
    QTRY_VERIFY_WITH_TIMEOUT((++passes, provider.scan(), QFile::exists(path + ".rejected")), 10000);
    // At least three passes were needed, so a single failed parse is not enough to set a file
    // aside.
    QVERIFY(passes >= 3);
    // Three more scans must add no alert, no critical line and no batch for the renamed file.
    for (int i = 0; i < 3; ++i)
        provider.scan();

    // Set aside under its own name, whole, with one alert and one line that tells it apart.
    QCOMPARE(QDir(world.shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"task.xml.rejected"});
    QFile aside(path + ".rejected");
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QVERIFY(aside.readAll() == content);
    QCOMPARE(batches, 0);
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts.first().first().toString().startsWith(
                     "Файл операции Контакт «task.xml» не принят: документ не разбирается"),
             qPrintable(alerts.first().first().toString()));
    // The log line identifies the file by its size and its SHA-256 in hex, so the set-aside copy
    // can be matched to it.
    const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QCOMPARE(log.count(QtCriticalMsg, "не принят"), 1);
    // The whole line must appear once: the path, the reason, the size in bytes, the digest and the
    // new name.
    QCOMPARE(log.count(QtCriticalMsg,
                       QString("\"%1\" \"документ не разбирается, файл не менялся 0 с\" "
                               "\"%2 байт, SHA-256 %3\" переименован в \"%1.rejected\"")
                               .arg(path)
                               .arg(content.size())
                               .arg(digest)),
             1);
    // Its text in the log once, and no more than 64 KiB of it over every pass.
    qint64 logged = 0;
    // Counts the log lines that carry the document's text.
    int withText = 0;
    for (const QString &message : log.all()) {
        logged += message.toUtf8().size();
        if (message.contains("<trnReference>"))
            ++withText;
    }
    QCOMPARE(withText, 1);
    // The content is 900 KiB, against 64 KiB plus 4096 bytes of room for the lines themselves, so
    // the text must be cut short, not logged whole.
    QVERIFY2(logged <= 64 * 1024 + 4096, qPrintable(QString::number(logged)));
}

// Entries named like a task that are not regular files: links to a file outside the folder, a
// named pipe and a folder.
void TestContactProvider::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file of this user") << "link";
    QTest::newRow("link to a document") << "link to document";
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("folder") << "folder";
}

void TestContactProvider::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    TestWorld world;
    writeSettings(world, {});
    // A file of the desk's user with a secret in it, and a real document beside the folder.
    const QString secret = world.root() + "/secret.ini";
    // The secret's text must appear in no log line below.
    const QByteArray secretBytes = "[Base]\npasswordDB=Tajna-2718\n";
    QVERIFY(writeFile(secret, secretBytes));
    const QString document = world.root() + "/document.xml";
    QVERIFY(writeFile(document, fixture("transfer.xml")));
    const QString name = world.shared() + "/link.xml";
    if (kind == "link")
        QVERIFY(QFile::link(secret, name));
    else if (kind == "link to document")
        QVERIFY(QFile::link(document, name));
    else if (kind == "pipe")
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(name));

    QContactProvider provider;
    provider.setDeskId("desk");
    // A settle time of 0 would take a regular document on the first scan, so only the entry's kind
    // can keep it out.
    provider.setSettleTime(0);
    QList<TransactionInfo> taken;
    provider.setBatchTaker([&taken](const QList<TransactionInfo> &records) {
        taken << records;
        return true;
    });
    QSignalSpy alerts(&provider, &QContactProvider::sigAlert);
    LogCapture log;
    // Three scans, yet exactly one warning below: the same entry is reported once.
    for (int i = 0; i < 3; ++i)
        provider.scan();

    QVERIFY(taken.isEmpty());
    QCOMPARE(alerts.size(), 0);
    // Left as it is, never renamed or claimed; told once.
    QCOMPARE(QDir(world.shared()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"link.xml"});
    // One warning naming link.xml across all three scans.
    QCOMPARE(log.count(QtWarningMsg, "link.xml"), 1);
    for (const QString &message : log.all())
        QVERIFY2(!message.contains("Tajna") && !message.contains("trnReference"),
                 qPrintable(message));
    QFile kept(secret);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), secretBytes);
    // The document the link pointed at is still in place.
    QVERIFY(QFile::exists(document));

    // Gone and back: told again.
    if (kind == "folder")
        QVERIFY(QDir().rmdir(name));
    else
        QVERIFY(QFile::remove(name));
    // One scan while the name is absent, then the name comes back as a link to the secret.
    provider.scan();
    QVERIFY(QFile::link(secret, name));
    // After a scan without it, the returning name is reported again, making two warnings in all.
    provider.scan();
    QCOMPARE(log.count(QtWarningMsg, "link.xml"), 2);
}

// A file read on every scan must log its text once. A new file under a name already used must log
// its own text.
void TestContactProvider::eachFilesTextLoggedOnce()
{
    TestWorld world;
    writeSettings(world, {});
    QContactProvider provider;
    provider.setDeskId("desk");
    int taken = 0;
    provider.setBatchTaker([&taken](const QList<TransactionInfo> &records) {
        taken += records.size();
        return true;
    });
    LogCapture log;
    // Counts the log lines that contain the given text.
    const auto logged = [&log](const QString &text) {
        int n = 0;
        for (const QString &message : log.all())
            n += message.contains(text) ? 1 : 0;
        return n;
    };
    // One still being written, read at every pass; one taken, then another under its name.
    const QByteArray full = fixture("transfer.xml");
    // b.xml holds half of the transfer fixture and stays unparsed through all three scans.
    QVERIFY(writeFile(world.shared() + "/b.xml", full.left(full.size() / 2)));
    QVERIFY(writeFile(world.shared() + "/a.xml", document({{"trnReference", "7001"}}).toUtf8()));
    // The first scan takes a.xml with reference 7001.
    provider.scan();
    // A new a.xml under the same name, with reference 7002, is taken by the second scan.
    QVERIFY(writeFile(world.shared() + "/a.xml", document({{"trnReference", "7002"}}).toUtf8()));
    provider.scan();
    provider.scan();
    QCOMPARE(taken, 2);
    QCOMPARE(logged("<trnReference>7001</trnReference>"), 1);
    QCOMPARE(logged("<trnReference>7002</trnReference>"), 1);
    // 12345 is the reference inside the half-written file; its text is logged once over three
    // scans.
    QCOMPARE(logged("<trnReference>12345</trnReference>"), 1);
}

void TestContactProvider::fullReceiptTask()
{
    // The conditions text holds line breaks, and splitKassir is on.
    TestWorld world;
    // A Contact task never goes to a cashier's subfolder.
    writeSettings(world,
                  {{"Slip/ysloviaContact", "С условиями согласен.\n\nТел. 8(800)"},
                   {"Base/splitKassir", true}});
    QContactProvider provider;
    // The success line must name the file directly in the shared folder.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(sigSale + "Задание выгружено в файл \"" + world.shared()
                                    + "/print-1.txt\""));
    QVERIFY(provider.printSaleCheck(fromCp1251(fixture("transfer.xml")), true, false,
                                    "print-1.txt"));
    // The receipt text sits on one "pm;" line, where each "\n" of the conditions became #kkm_br#.
    // Then come "b;0;;" for a sale, one smde line per item with the amount in hundredths (1000.00
    // as 100000), tmde with the total, then cut_check, d and get_fiscal_mark.
    QCOMPARE(readTask(world.shared() + "/print-1.txt"),
             QString("pm;КАССОВЫЙ ЧЕК № 12345#kkm_br#Дата:#kkm_br# 05.03.2017#kkm_br#"
                     "Сумма пополнения счета:#kkm_br# 1000 RUB#kkm_br#"
                     "Комиссия агента:#kkm_br# 0 RUB#kkm_br#ИТОГО: 1000 RUB#kkm_br#"
                     "ОПЕРАЦИЯ:#kkm_br# Перевод без открытия счета#kkm_br#"
                     "ПЛАТЕЖ:#kkm_br# Банк Восток#kkm_br#"
                     "НАЗНАЧЕНИЕ ПЛАТЕЖА:#kkm_br# Оплата обучения#kkm_br#"
                     "ОТПРАВИТЕЛЬ:#kkm_br# Иван Петров Иванович#kkm_br#СТРАНА: Россия#kkm_br#"
                     "ПОЛУЧАТЕЛЬ:#kkm_br# Анна Сидорова Петровна#kkm_br#"
                     "СТРАНА:#kkm_br# Таджикистан#kkm_br##kkm_br#"
                     "КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:#kkm_br# 707123456#kkm_br#"
                     "СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ#kkm_br##kkm_br#"
                     "С условиями согласен.#kkm_br##kkm_br#Тел. 8(800)#kkm_br#;\n"
                     "b;0;;\n"
                     "smde;Пополнение счета;100000;1000;4;0\n"
                     "smde;Комиссия агента;0;1000;4;0\n"
                     "tmde;100000;0;0;0;4;0;0;0;\n"
                     "cut_check;\n"
                     "d;\n"
                     "get_fiscal_mark;0;"));
    // Only the task file is there, with no subfolder per cashier despite splitKassir.
    QCOMPARE(QDir(world.shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList {"print-1.txt"});
}

// Each row gives document changes, settings, the fiscal and return flags, the tape width, the
// expected receipt lines and the expected command lines.
void TestContactProvider::saleCheck_data()
{
    QTest::addColumn<QVariantMap>("elements");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<bool>("fiscal");
    QTest::addColumn<bool>("isReturn");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QStringList>("commands");

    // Pieces shared by most rows: the receipt head, the fixed amounts of the default document, the
    // closing lines and the end commands.
    const QStringList head {"КАССОВЫЙ ЧЕК № 7", "Дата:", " 05.03.2017"};
    const QStringList tail {"ОПЕРАЦИЯ:",    " Перевод",
                            "ОТПРАВИТЕЛЬ:", " Иван Петров Иванович",
                            "ПОЛУЧАТЕЛЬ:",  " Анна Сидорова Петровна"};
    const QStringList plain {"Сумма пополнения счета:", " 1000 RUB", "Комиссия агента:", " 0 RUB",
                             "ИТОГО: 1000 RUB"};
    const QStringList end {"cut_check;", "d;", "get_fiscal_mark;0;"};

    // With default settings, the tax column of every item and of the total holds 4.
    QTest::newRow("defaults") << QVariantMap() << QVariantMap() << true << false << 32
                              << head + plain + tail
                              << QStringList {"b;0;;", "smde;Пополнение счета;100000;1000;4;0",
                                              "smde;Комиссия агента;0;1000;4;0",
                                              "tmde;100000;0;0;0;4;0;0;0;"}
                    + end;
    // 1.5% of 200.00 is 3.00 and the fee is 30.00. So the register gets 20000, 3000 and 300
    // hundredths, 23300 in total, and the text says 233. The tax column follows
    // Slip/nalogNumContact, here 7.
    QTest::newRow("commission 1.5, fee 30")
            << QVariantMap {{"trnAmount", "200.00"}, {"RsbFeesLocal", "30.00"}}
            << QVariantMap {{"Slip/comissionContact", 1.5}, {"Slip/nalogNumContact", 7}} << true
            << false << 32
            << head + QStringList {"Сумма пополнения счета:", " 200 RUB",
                                   "Комиссия за перевод:",    " 30 RUB",
                                   "Комиссия агента:",        " 3 RUB",
                                   "ИТОГО: 233 RUB"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;20000;1000;7;0",
                            "smde;Комиссия системы за услугу;3000;1000;7;0",
                            "smde;Комиссия агента;300;1000;7;0", "tmde;23300;0;0;0;7;0;0;0;"}
                    + end;
    // 0.57 * 10000 / 100 is 56.99999... in doubles.
    QTest::newRow("commission 0.57 of 100.00")
            << QVariantMap {{"trnAmount", "100.00"}}
            << QVariantMap {{"Slip/comissionContact", 0.57}} << true << false << 32
            << head
                    + QStringList {"Сумма пополнения счета:", " 100 RUB",
                                   "Комиссия агента:", " 0.57 RUB", "ИТОГО: 100.57 RUB"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;10000;1000;4;0",
                            "smde;Комиссия агента;57;1000;4;0", "tmde;10057;0;0;0;4;0;0;0;"}
                    + end;
    // In a foreign currency the text keeps the USD amounts, while the register gets 10000 × 6550 /
    // 100 = 655000 hundredths. The rate line ends with trnClCurrency.
    QTest::newRow("rate 65.50") << QVariantMap {{"trnAmount", "100.00"},
                                                {"trnCurrency", "USD"},
                                                {"trnRate", "65.50"},
                                                {"trnClCurrency", "RUB"}}
                                << QVariantMap() << true << false << 32
                                << head
                    + QStringList {"Сумма пополнения счета:", " 100 USD",
                                   "Комиссия агента:",        " 0 USD",
                                   "ИТОГО: 100 USD",          "КУРС ВАЛЮТЫ ПЛАТЕЖА: 65.50RUB"}
                    + tail
                                << QStringList {"b;0;;", "smde;Пополнение счета;655000;1000;4;0",
                                                "smde;Комиссия агента;0;1000;4;0",
                                                "tmde;655000;0;0;0;4;0;0;0;"}
                    + end;
    // One fraction digit counts tens; the rate's too.
    QTest::newRow("rate 65.5 of 12.5")
            << QVariantMap {{"trnAmount", "12.5"}, {"trnRate", "65.5"}} << QVariantMap() << true
            << false << 32
            << head + QStringList {"Сумма пополнения счета:", " 12.5 RUB",
                                   "Комиссия агента:",        " 0 RUB",
                                   "ИТОГО: 12.5 RUB",         "КУРС ВАЛЮТЫ ПЛАТЕЖА: 65.5"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;81875;1000;4;0",
                            "smde;Комиссия агента;0;1000;4;0", "tmde;81875;0;0;0;4;0;0;0;"}
                    + end;
    // A decimal comma: the text shows what the register is given.
    QTest::newRow("decimal comma, rate 1.125")
            << QVariantMap {{"trnAmount", "111,00"}}
            << QVariantMap {{"Slip/comissionContact", 1.125}} << true << false << 32
            << head
                    + QStringList {"Сумма пополнения счета:", " 111 RUB",
                                   "Комиссия агента:", " 1.24875 RUB", "ИТОГО: 112.249 RUB"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;11100;1000;4;0",
                            "smde;Комиссия агента;124;1000;4;0", "tmde;11224;0;0;0;4;0;0;0;"}
                    + end;
    // 500000 * 6550 does not fit 32 bits.
    QTest::newRow("rate 65.50 of 5000.00")
            << QVariantMap {{"trnAmount", "5000.00"}, {"trnRate", "65.50"}} << QVariantMap() << true
            << false << 32
            << head + QStringList {"Сумма пополнения счета:", " 5000 RUB",
                                   "Комиссия агента:",        " 0 RUB",
                                   "ИТОГО: 5000 RUB",         "КУРС ВАЛЮТЫ ПЛАТЕЖА: 65.50"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;32750000;1000;4;0",
                            "smde;Комиссия агента;0;1000;4;0", "tmde;32750000;0;0;0;4;0;0;0;"}
                    + end;
    // The fee and the agent commission go through the rate too: 100 × 65.5 = 6550 and 150 × 65.5 =
    // 9825. So 655000 + 6550 + 9825 = 671375, while the text stays in the document's amounts.
    QTest::newRow("rate with fee and commission")
            << QVariantMap {{"trnAmount", "100.00"}, {"RsbFeesLocal", "1.00"}, {"trnRate", "65.50"}}
            << QVariantMap {{"Slip/comissionContact", 1.5}} << true << false << 32
            << head + QStringList {"Сумма пополнения счета:", " 100 RUB",
                                   "Комиссия за перевод:",    " 1 RUB",
                                   "Комиссия агента:",        " 1.5 RUB",
                                   "ИТОГО: 102.5 RUB",        "КУРС ВАЛЮТЫ ПЛАТЕЖА: 65.50"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;655000;1000;4;0",
                            "smde;Комиссия системы за услугу;6550;1000;4;0",
                            "smde;Комиссия агента;9825;1000;4;0", "tmde;671375;0;0;0;4;0;0;0;"}
                    + end;
    // A rate of 1.00 changes no amount and prints no rate line.
    QTest::newRow("rate 1.00") << QVariantMap {{"trnAmount", "100.00"}, {"trnRate", "1.00"}}
                               << QVariantMap() << true << false << 32
                               << head
                    + QStringList {"Сумма пополнения счета:", " 100 RUB",
                                   "Комиссия агента:", " 0 RUB", "ИТОГО: 100 RUB"}
                    + tail
                               << QStringList {"b;0;;", "smde;Пополнение счета;10000;1000;4;0",
                                               "smde;Комиссия агента;0;1000;4;0",
                                               "tmde;10000;0;0;0;4;0;0;0;"}
                    + end;
    // With the agent commission turned off, its line leaves both the text and the commands, and
    // the total holds only the fee.
    QTest::newRow("agent commission off")
            << QVariantMap {{"RsbFeesLocal", "30.00"}}
            << QVariantMap {{"Slip/comissionContact", 1.5},
                            {"Slip/printComissionOnFRContact", false}}
            << true << false << 32
            << head
                    + QStringList {"Сумма пополнения счета:", " 1000 RUB",
                                   "Комиссия за перевод:", " 30 RUB", "ИТОГО: 1030 RUB"}
                    + tail
            << QStringList {"b;0;;", "smde;Пополнение счета;100000;1000;4;0",
                            "smde;Комиссия системы за услугу;3000;1000;4;0",
                            "tmde;103000;0;0;0;4;0;0;0;"}
                    + end;
    // The text prints amounts with six significant digits, as 1.23457e+06, while the register gets
    // the exact 123456750 hundredths.
    QTest::newRow("number forms") << QVariantMap {{"trnAmount", "1234567.50"}} << QVariantMap()
                                  << true << false << 32
                                  << head
                    + QStringList {"Сумма пополнения счета:", " 1.23457e+06 RUB",
                                   "Комиссия агента:", " 0 RUB", "ИТОГО: 1.23457e+06 RUB"}
                    + tail
                                  << QStringList {"b;0;;",
                                                  "smde;Пополнение счета;123456750;1000;4;0",
                                                  "smde;Комиссия агента;0;1000;4;0",
                                                  "tmde;123456750;0;0;0;4;0;0;0;"}
                    + end;
    // A fiscal return adds a second head line and opens with "b;1;;".
    QTest::newRow("fiscal return")
            << QVariantMap() << QVariantMap() << true << true << 32
            << QStringList {"КАССОВЫЙ ЧЕК № 7", "ВОЗВРАТА ПРОДАЖИ", "Дата:", " 05.03.2017"} + plain
                    + tail
            << QStringList {"b;1;;", "smde;Пополнение счета;100000;1000;4;0",
                            "smde;Комиссия агента;0;1000;4;0", "tmde;100000;0;0;0;4;0;0;0;"}
                    + end;
    // A non-fiscal copy prints the same text but sends only the feed line and a cut, with no
    // register commands.
    QTest::newRow("non-fiscal return copy")
            << QVariantMap() << QVariantMap() << false << true << 32
            << QStringList {"КАССОВЫЙ ЧЕК № 7", "ВОЗВРАТА ПРОДАЖИ", "Дата:", " 05.03.2017"} + plain
                    + tail
            << QStringList {feed, "cut_check;"};

    // With the tail line's leading space, the reason makes a 40-character line, wider than the
    // 32-character tape.
    const QString longReason = "Перевод денежных средств физ. лицу 1234";
    QStringList longTail = tail;
    longTail[1] = " " + longReason;
    QTest::newRow("40-character line at width 32")
            << QVariantMap {{"trnReason", longReason}} << QVariantMap() << false << false << 32
            << head + plain + longTail << QStringList {feed, "cut_check;"};
    // Slip/wideType switches the tape to 55 characters.
    QTest::newRow("40-character line on the wide tape")
            << QVariantMap {{"trnReason", longReason}} << QVariantMap {{"Slip/wideType", true}}
            << false << false << 55 << head + plain + longTail << QStringList {feed, "cut_check;"};
}

// Builds the document, writes the row's settings and compares the whole task file.
void TestContactProvider::saleCheck()
{
    QFETCH(QVariantMap, elements);
    QFETCH(QVariantMap, settings);
    QFETCH(bool, fiscal);
    QFETCH(bool, isReturn);
    QFETCH(int, width);
    QFETCH(QStringList, text);
    QFETCH(QStringList, commands);
    TestWorld world;
    writeSettings(world, settings);
    QContactProvider provider;

    QVERIFY(provider.printSaleCheck(document(elements), fiscal, isReturn, "print-1.txt"));

    // The expected block comes from TaskCommands::textBlock itself, with the default conditions
    // text appended. So this checks the lines and the width given, not the wrapping.
    const QString block = TaskCommands::textBlock(text + QStringList {"Условия"}, width);
    // The block line, then the command lines, joined by '\n' with nothing after the last.
    QCOMPARE(readTask(world.shared() + "/print-1.txt"),
             (QStringList {block} + commands).join('\n'));
}

// Each row gives the document, the fiscal mark and number, and the HTML lines the slip must decode
// to.
void TestContactProvider::slip_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("fMark");
    QTest::addColumn<QString>("fNum");
    QTest::addColumn<QStringList>("html");

    const QString row10 = "<tr><td style=\"font-size:10pt;\">";
    const QString row8c = "<tr><td style=\"font-size:8pt;\" align=\"center\">";
    const QString row8 = "<tr><td style=\"font-size:8pt;\">";
    const QString end = "</td></tr>";
    const QStringList top {"<html><body margins=\"0\"  width=\"100%\" >", "<br />",
                           "<table align=\"center\" border=\"0\" width=\"85%\" cellspacing=\"0\" "
                           "cellpadding=\"3\"  >  "};
    const QString bottom = "</table><br /><br /></body></html>";

    // A full transfer with both fiscal values. Country, payment and purpose lines appear, and the
    // SlipPrint settings end the slip as aligned fiscal lines.
    QTest::newRow("full transfer with fiscal data")
            << fromCp1251(fixture("transfer.xml")) << "9876543210"
            << "42"
            << top
                    + QStringList {"<tr><td style=\"font-size:12pt;\"   align=\"center\">",
                                   "<b>КАССОВЫЙ ЧЕК № 12345</b>",
                                   end,
                                   row10,
                                   "Дата:",
                                   " 05.03.2017",
                                   end,
                                   row10,
                                   "Сумма пополнения счета:",
                                   " 1000 RUB",
                                   end,
                                   row10,
                                   "Комиссия агента:",
                                   " 0 RUB",
                                   end,
                                   row10,
                                   "ИТОГО: 1000 RUB",
                                   end,
                                   row10,
                                   "ОПЕРАЦИЯ:",
                                   " Перевод без открытия счета",
                                   end,
                                   row10,
                                   "ПЛАТЕЖ:",
                                   " Банк Восток",
                                   end,
                                   row10,
                                   "НАЗНАЧЕНИЕ ПЛАТЕЖА:",
                                   " Оплата обучения",
                                   end,
                                   row10,
                                   "ОТПРАВИТЕЛЬ:",
                                   " Иван Петров Иванович",
                                   end,
                                   row10,
                                   "СТРАНА: Россия",
                                   end,
                                   row10,
                                   "ПОЛУЧАТЕЛЬ:",
                                   " Анна Сидорова Петровна",
                                   end,
                                   row10,
                                   "СТРАНА:",
                                   " Таджикистан",
                                   end,
                                   "<tr><td style=\"font-size:11pt;\" align=\"center\">",
                                   "<b>КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:</b>",
                                   end,
                                   "<tr><td style=\"font-size:14pt;\" align=\"center\">",
                                   "<b>707123456</b>",
                                   end,
                                   "<tr><td style=\"font-size:11pt;\" align=\"center\">",
                                   "СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ",
                                   end,
                                   row8c,
                                   "Условия",
                                   end,
                                   row8,
                                   "СНО:         УСН",
                                   end,
                                   row8,
                                   "Сайт ФНС:    www.nalog.gov.ru",
                                   end,
                                   row8,
                                   "Пользователь: ООО Ромашка",
                                   end,
                                   row8,
                                   "Адрес:       Москва",
                                   end,
                                   row8,
                                   "Кассир:      Петрова",
                                   end,
                                   row8,
                                   "ИНН:         7700000000",
                                   end,
                                   row8,
                                   "ЗН ККТ:      0001",
                                   end,
                                   row8,
                                   "ФПД:         9876543210",
                                   end,
                                   row8,
                                   "ФД №:         42",
                                   end,
                                   bottom};
    // With an empty fiscal mark the fiscal lines are left out, even though a number is given. The
    // rate line ends with the client currency.
    QTest::newRow("no ID, rate, fee, no fiscal mark")
            << document({{"RsbFeesLocal", "30.00"}, {"trnRate", "65.50"}, {"trnClCurrency", "RUB"}})
            << ""
            << "42"
            << top
                    + QStringList {"<tr><td style=\"font-size:12pt;\"   align=\"center\">",
                                   "<b>КАССОВЫЙ ЧЕК № 7</b>",
                                   end,
                                   row10,
                                   "Дата:",
                                   " 05.03.2017",
                                   end,
                                   row10,
                                   "Сумма пополнения счета:",
                                   " 1000 RUB",
                                   end,
                                   row10,
                                   "Комиссия за перевод:",
                                   " 30 RUB",
                                   end,
                                   row10,
                                   "Комиссия агента:",
                                   " 0 RUB",
                                   end,
                                   row10,
                                   "ИТОГО: 1030 RUB",
                                   end,
                                   row10,
                                   "КУРС ВАЛЮТЫ ПЛАТЕЖА: 65.50RUB",
                                   end,
                                   row10,
                                   "ОПЕРАЦИЯ:",
                                   " Перевод",
                                   end,
                                   row10,
                                   "ОТПРАВИТЕЛЬ:",
                                   " Иван Петров Иванович",
                                   end,
                                   row10,
                                   "ПОЛУЧАТЕЛЬ:",
                                   " Анна Сидорова Петровна",
                                   end,
                                   row8c,
                                   "Условия",
                                   end,
                                   bottom};
}

// Writes the register details with splitKassir on, prints a slip, and decodes the task back into
// its HTML.
void TestContactProvider::slip()
{
    QFETCH(QString, xml);
    QFETCH(QString, fMark);
    QFETCH(QString, fNum);
    QFETCH(QStringList, html);
    TestWorld world;
    writeSettings(world,
                  {{"SlipPrint/SNO", "УСН"},
                   {"SlipPrint/User", "ООО Ромашка"},
                   {"SlipPrint/Address", "Москва"},
                   {"SlipPrint/Kassir", "Петрова"},
                   {"SlipPrint/INN", "7700000000"},
                   {"SlipPrint/SNKKT", "0001"},
                   {"Base/splitKassir", true}});
    QContactProvider provider;

    QVERIFY(provider.printSlipSaleCheck(xml, fMark, fNum, "print-2.txt"));

    const QString task = readTask(world.shared() + "/print-2.txt");
    // The task is one line: "printSlip;", the encoded page, then ";\n".
    QVERIFY2(task.startsWith("printSlip;") && task.endsWith(";\n"), qPrintable(task));
    // 10 is the length of "printSlip;", and 12 adds the closing ";\n", leaving only the encoded
    // text.
    const QByteArray encoded = task.mid(10, task.size() - 12).toLatin1();
    // The URL-safe alphabet without padding, so none of '+', '/' or '='.
    QVERIFY(!encoded.contains('+') && !encoded.contains('/') && !encoded.contains('='));
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(
            encoded, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The page must match the row's HTML line by line.
    QCOMPARE(decoded.split('\n'), html);
}

// Documents that must produce no task: empty, broken XML and another root element, for both kinds
// of print.
void TestContactProvider::noTaskForBadDocument_data()
{
    QTest::addColumn<bool>("isSlip");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    const QString notXml = "Неправильный формат XML";
    const QString otherRoot = "Заголовок RESPONSE не найден";
    const QString answer = "<ANSWER><trnReference>1</trnReference></ANSWER>";
    QTest::newRow("receipt, empty") << false << "" << sigSale + notXml;
    QTest::newRow("receipt, not XML") << false << "<RESPONSE><ID>1</RESPONSE>" << sigSale + notXml;
    QTest::newRow("receipt, other root") << false << answer << sigSale + otherRoot;
    QTest::newRow("slip, empty") << true << "" << sigSlip + notXml;
    QTest::newRow("slip, other root") << true << answer << sigSlip + otherRoot;
}

void TestContactProvider::noTaskForBadDocument()
{
    QFETCH(bool, isSlip);
    QFETCH(QString, xml);
    QFETCH(QString, message);
    TestWorld world;
    writeSettings(world, {});
    QContactProvider provider;

    // The critical line is required, prefixed with the signature of the method called.
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    const bool written = isSlip ? provider.printSlipSaleCheck(xml, "1", "2", "print-1.txt")
                                : provider.printSaleCheck(xml, true, false, "print-1.txt");
    QVERIFY(!written);
    // No task file, not even an empty one.
    QVERIFY(QDir(world.shared()).isEmpty());
}

// When the shared folder cannot hold a task, both print methods return false and log no success.
void TestContactProvider::unwritableTaskIsReported()
{
    TestWorld world;
    // The shared folder's place is taken by a plain file.
    const QString blocked = world.root() + "/blocked";
    // A plain file takes the folder's place, so no path under it can be created.
    QVERIFY(writeFile(blocked, "x"));
    // Written straight to the world, without the defaults of writeSettings.
    world.writeSettings({{"Base/path", blocked}});
    QContactProvider provider;
    LogCapture log;

    QVERIFY(!provider.printSaleCheck(document({}), true, false, "print-1.txt"));
    QVERIFY(!provider.printSlipSaleCheck(document({}), "1", "2", "print-2.txt"));
    // The success line for the blocked path must not appear.
    QCOMPARE(log.countExactly(QtDebugMsg,
                              sigSale + "Задание выгружено в файл \"" + blocked + "/print-1.txt\""),
             0);
}

// Each row gives a document and the fields ContactReceipt::record must produce from it.
void TestContactProvider::recordOfDocument_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<quint64>("trId");
    QTest::addColumn<QString>("alterControl");
    QTest::addColumn<double>("summa");
    QTest::addColumn<QString>("fio");
    QTest::addColumn<QString>("countries");
    QTest::addColumn<QDateTime>("datetime");
    QTest::addColumn<QString>("operation");
    const QDateTime march(QDate(2017, 3, 5), QTime(0, 0));
    // Without sCountry and bCountry, the countries field keeps only the arrow with its spaces.
    QTest::newRow("plain transfer")
            << document({}) << quint64(7) << "7" << 1000.0 << "Иван П -> Анна С"
            << " -> " << march << "Перевод";
    QTest::newRow("countries") << document({{"sCountry", "Россия"}, {"bCountry", "Таджикистан"}})
                               << quint64(7) << "7" << 1000.0 << "Иван П -> Анна С"
                               << "Россия -> Таджикистан" << march << "Перевод";
    // A decimal comma reads as the point does, as in the fiscal amount.
    QTest::newRow("decimal comma") << document({{"trnAmount", "100,50"}}) << quint64(7) << "7"
                                   << 100.5 << "Иван П -> Анна С"
                                   << " -> " << march << "Перевод";
    // "A-1" gives id 0 while alter_control keeps the text. A date in dd.MM.yyyy form is not read,
    // leaving an invalid QDateTime.
    QTest::newRow("reference not a number, other date form")
            << document({{"trnReference", "A-1"}, {"trnDate", "05.03.2017"}}) << quint64(0) << "A-1"
            << 1000.0 << "Иван П -> Анна С"
            << " -> " << QDateTime() << "Перевод";
    // Removing both names on each side leaves two spaces on either side of the arrow. Without
    // trnReason the operation is empty.
    QTest::newRow("no names, no reason") << document({{"sName", QVariant()},
                                                      {"sLastName", QVariant()},
                                                      {"bName", QVariant()},
                                                      {"bLastName", QVariant()},
                                                      {"trnReason", QVariant()}})
                                         << quint64(7) << "7" << 1000.0 << "  ->  "
                                         << " -> " << march << QString();
}

// Calls the record builder directly on a parsed root element and its raw text, with no file or
// folder involved.
void TestContactProvider::recordOfDocument()
{
    QFETCH(QString, xml);
    QFETCH(quint64, trId);
    QFETCH(QString, alterControl);
    QFETCH(double, summa);
    QFETCH(QString, fio);
    QFETCH(QString, countries);
    QFETCH(QDateTime, datetime);
    QFETCH(QString, operation);
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));

    const TransactionInfo r = ContactReceipt::record(doc.documentElement(), xml);
    // The command is the text passed in, unchanged.
    QCOMPARE(r.command, xml);
    QCOMPARE(r.provider, QString("Contact"));
    QCOMPARE(r.tr_id, trId);
    QCOMPARE(r.alter_control, alterControl);
    QCOMPARE(r.summa, summa);
    QCOMPARE(r.fio_from_to, fio);
    QCOMPARE(r.countries, countries);
    QCOMPARE(r.datetime, datetime);
    QCOMPARE(r.operation, operation);
}

// The same document in several encodings, with or without a declaration or a byte-order mark.
void TestContactProvider::decodesEachEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString body = document({});
    // The text in one encoding, after the given byte-order mark and no other.
    const auto in = [](const char *codec, const QString &text,
                       const QByteArray &mark = {}) -> QByteArray {
        // IgnoreHeader keeps the codec from writing its own byte-order mark, so the only mark is
        // the one given.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        return mark
                + QTextCodec::codecForName(codec)->fromUnicode(text.constData(), text.size(),
                                                               &state);
    };
    // Prefixes the body with an XML declaration that names the encoding.
    const auto declared = [&body](const char *name) -> QString {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(name) + body;
    };
    QTest::newRow("Windows-1251, declared") << in("Windows-1251", declared("windows-1251"));
    // Windows-1251 with no declaration and no mark must still read correctly.
    QTest::newRow("Windows-1251, undeclared") << in("Windows-1251", body);
    QTest::newRow("UTF-8, declared") << in("UTF-8", declared("UTF-8"));
    QTest::newRow("UTF-8, declared in single quotes")
            << in("UTF-8", "<?xml version='1.0' encoding='utf-8' standalone='yes'?>" + body);
    QTest::newRow("UTF-8 with a mark, undeclared") << in("UTF-8", body, "\xEF\xBB\xBF");
    // The UTF-16 rows carry their mark in the matching byte order, and the declaration says
    // UTF-16.
    QTest::newRow("UTF-16LE with a mark") << in("UTF-16LE", declared("UTF-16"), "\xFF\xFE");
    QTest::newRow("UTF-16BE with a mark") << in("UTF-16BE", declared("UTF-16"), "\xFE\xFF");
    QTest::newRow("KOI8-R, declared") << in("KOI8-R", declared("KOI8-R"));
}

void TestContactProvider::decodesEachEncoding()
{
    QFETCH(QByteArray, bytes);
    // readDocument works on bytes alone, with no folder or file. The record must be present for
    // every row.
    const QContactProvider::Document read = QContactProvider::readDocument(bytes);
    QVERIFY(read.record);
    // The journal keeps the text that was parsed, and prints it again the same.
    QCOMPARE(read.record->fio_from_to, QStringLiteral("Иван П -> Анна С"));
    QVERIFY2(read.record->command.contains(QStringLiteral("<sLastName>Петров</sLastName>")),
             qPrintable(read.record->command));
    // The kept text starts without a byte-order mark, so the mark was not decoded into it.
    QVERIFY(!read.record->command.startsWith(QChar(0xFEFF)));
    QDomDocument again;
    // The kept text must parse again and give back the receiver's last name.
    QVERIFY(again.setContent(read.record->command));
    QCOMPARE(ContactReceipt::value(again.documentElement(), "bLastName").toString(),
             QStringLiteral("Сидорова"));
}

// Each row names a kind of print and the starts of log lines that must appear in that order.
void TestContactProvider::logLinesInOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("prefixes");
    const QString value = getValueSig + "Value( \"trnReference\" )= \"7\"";
    // The task text as qDebug prints a QString, in double quotes.
    const QString block = "\"pm;КАССОВЫЙ ЧЕК № 7#kkm_br#";
    // The fiscal receipt logs the rate step: 100.00 becomes 10000 and 65.50 becomes 6550, giving
    // 655000. The task text appears once bare and once after the signature.
    QTest::newRow("fiscal receipt")
            << "fiscal"
            << QStringList {
                       value,           sigSale + "Rate Int= 0",
                       block,           sigSale + "k= 10000  rate= 6550  k * rate / 100.0=  655000",
                       sigSale + block, sigSale + "Задание выгружено в файл \""};
    // A copy logs the same lines, minus the rate step.
    QTest::newRow("copy") << "copy"
                          << QStringList {value, sigSale + "Rate Int= 0", block, sigSale + block,
                                          sigSale + "Задание выгружено в файл \""};
    // A slip logs the encoded task instead of the receipt text.
    QTest::newRow("slip") << "slip"
                          << QStringList {value, sigSlip + "Rate Int= 0", sigSlip + "\"printSlip;",
                                          sigSlip + "Задание выгружено в файл \""};
}

void TestContactProvider::logLinesInOrder()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, prefixes);
    TestWorld world;
    writeSettings(world, {});
    // A document with a rate, so that the fiscal print logs its rate step.
    const QString xml = document({{"trnAmount", "100.00"}, {"trnRate", "65.50"}});
    QContactProvider provider;

    LogCapture log;
    if (kind == "slip")
        QVERIFY(provider.printSlipSaleCheck(xml, "1", "2", "print-1.txt"));
    else
        QVERIFY(provider.printSaleCheck(xml, kind == "fiscal", false, "print-1.txt"));

    // Each line after the one before it; the last one is the last line of all.
    const QStringList all = log.all();
    // Starts at -1, so the first search begins at the first line.
    int at = -1;
    for (const QString &prefix : prefixes) {
        int next = at + 1;
        // Lines in between are allowed; each prefix is searched for after the line the previous
        // one matched.
        while (next < all.size() && !all.at(next).startsWith(prefix))
            ++next;
        QVERIFY2(next < all.size(), qPrintable("not in its place: " + prefix));
        at = next;
    }
    // The last prefix must match the very last line logged.
    QCOMPARE(at, all.size() - 1);
}

QTEST_MAIN(TestContactProvider)
#include "tst_contactprovider.moc"
