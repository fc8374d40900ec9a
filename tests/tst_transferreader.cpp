/*
 * Tests TransferReader against an embedded transfer database built afresh in a TestWorld for each
 * test function. Each test creates the file, fills it through TransferDbBuilder or a raw isql
 * script, and then reads it with the settings from database(), which name that file together with
 * the builder's default user. Every read returns a Result that converts to true on success and
 * carries an optional value, a Failure kind and an error text. The tests cover Windows-1251
 * decoding, the listing of completed transfers by cashier and limit, each failure kind, and how
 * connections are named, reused, dropped and released per thread and per settings.
 */
#include "providers/transferreader.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "unistreamfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

namespace {
// The settings of the world's embedded transfer database.
SettingsStore::Values database(const TestWorld &world)
{
    SettingsStore::Values s;
    // Only the path, user and password are set; every other field keeps its default.
    s.pathDB = unistream::dbPath(world);
    s.userDB = TransferDbBuilder::defaultUser;
    s.passwordDB = TransferDbBuilder::defaultPassword;
    return s;
}

// Every field of a transfer as text, for one comparison that names the field that differs.
QStringList fieldsOf(const Transfer &t)
{
    // The sums are given as their stored texts rather than as doubles, so any difference in digits
    // shows up in the comparison.
    QStringList fields {QString::number(t.id), t.amountText, t.commissionText,
                        QString::number(t.type), QString::number(t.date)};
    // A null text is written as <null>, so a missing value and an empty one do not compare as
    // equal.
    for (const QString *text :
         {&t.currency, &t.countryFrom, &t.senderFirstName, &t.senderMiddleName, &t.senderLastName,
          &t.countryTo, &t.receiverFirstName, &t.receiverMiddleName, &t.receiverLastName,
          &t.alterControl})
        fields << (text->isNull() ? QStringLiteral("<null>") : *text);
    return fields;
}
} // namespace

class TestTransferReader : public QObject
{
    Q_OBJECT
private slots:
    void readsTheTransfer();
    void textsAreWindows1251_data();
    void textsAreWindows1251();
    void everyStoredByte();
    void oneCharacterPerByte();
    void userName_data();
    void userName();
    void cashierOf();
    void completedAfter_data();
    void completedAfter();
    void missingTransfer_data();
    void missingTransfer();
    void brokenStatement();
    void noConnection();
    void connectionPerThreadAndDatabase();
};

void TestTransferReader::readsTheTransfer()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001, 1234.29, 12.5)));

    TransferReader reader;
    const TransferReader::Result<Transfer> r = reader.transfer(database(world), 1001);
    QVERIFY(r);
    QCOMPARE(r.failure, TransferReader::Failure::None);
    const Transfer &t = *r.value;
    QCOMPARE(t.id, 1001);
    QCOMPARE(t.amount, 1234.29);
    // The text keeps the decimal as stored, so 1234.29 stays "1234.29" and 12.5 stays "12.5" with
    // no padding zeros.
    QCOMPARE(t.amountText, QString("1234.29"));
    QCOMPARE(t.commission, 12.5);
    QCOMPARE(t.commissionText, QString("12.5"));
    QCOMPARE(t.type, 0);
    QCOMPARE(t.currency, QString("RUB"));
    QCOMPARE(t.countryFrom, QString("РОССИЯ"));
    QCOMPARE(t.senderLastName, QString("Иванов"));
    QCOMPARE(t.senderFirstName, QString("Иван"));
    QCOMPARE(t.senderMiddleName, QString("Иванович"));
    QCOMPARE(t.countryTo, QString("КИРГИЗИЯ"));
    QCOMPARE(t.receiverLastName, QString("Петров"));
    QCOMPARE(t.receiverFirstName, QString("Пётр"));
    QCOMPARE(t.receiverMiddleName, QString("Петрович"));
    QCOMPARE(t.alterControl, QString("1234567890"));
    // The stored day number 45000 must give 15 March 2023 through transferDate().
    QCOMPARE(t.date, 45000);
    QCOMPARE(t.transferDate(), QDate(2023, 3, 15));
}

void TestTransferReader::textsAreWindows1251_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("capitals") << "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    QTest::newRow("small letters") << "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    // Letters outside Russian that Windows-1251 also holds.
    QTest::newRow("neighbours' letters") << "Ўў Іі Її Єє Ґґ";
    QTest::newRow("mixed with Latin and signs") << "O'Брайен-Smith №5 «ООО»";
    QTest::newRow("empty") << "";
    QTest::newRow("no value") << QString();
}

void TestTransferReader::textsAreWindows1251()
{
    QFETCH(QString, text);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    // The currency gets only the first 10 characters and the control number the first 30, and the
    // reads are compared against the same cuts.
    QVERIFY(db.addCurrency(2, text.left(10)));
    QVERIFY(db.addCountry(3, text));
    // Region 40 lies in country 3 and bank 600 in region 40; using that bank for both sides makes
    // both countries come back as the tested text.
    QVERIFY(db.addRegion(40, 3));
    QVERIFY(db.addBank(600, 40));
    TransferDbBuilder::Transfer stored = unistream::transfer(1001);
    stored.currencyId = 2;
    stored.bankFrom = 600;
    stored.bankTo = 600;
    stored.senderFirstName = text;
    stored.senderMiddleName = text;
    stored.senderLastName = text;
    stored.receiverFirstName = text;
    stored.receiverMiddleName = text;
    stored.receiverLastName = text;
    stored.alterControl = text.left(30);
    QVERIFY(db.addTransfer(stored));

    TransferReader reader;
    const TransferReader::Result<Transfer> r = reader.transfer(database(world), 1001);
    QVERIFY(r);
    const Transfer &t = *r.value;
    QCOMPARE(t.currency, text.left(10));
    QCOMPARE(t.countryFrom, text);
    QCOMPARE(t.countryTo, text);
    for (const QString &name : {t.senderFirstName, t.senderMiddleName, t.senderLastName,
                                t.receiverFirstName, t.receiverMiddleName, t.receiverLastName})
        QCOMPARE(name, text);
    QCOMPARE(t.alterControl, text.left(30));

    // Read with the completed transfers of a scan, in one statement: the same texts.
    const TransferReader::Result<QList<Transfer>> scan
            = reader.completedTransfersAfter(database(world), 1000, 0, 1000);
    QVERIFY(scan);
    QCOMPARE(scan.value->size(), 1);
    const Transfer &s = scan.value->first();
    const QList<QPair<QString, QString>> pairs = {{s.currency, t.currency},
                                                  {s.countryFrom, t.countryFrom},
                                                  {s.senderFirstName, t.senderFirstName},
                                                  {s.senderMiddleName, t.senderMiddleName},
                                                  {s.senderLastName, t.senderLastName},
                                                  {s.countryTo, t.countryTo},
                                                  {s.receiverFirstName, t.receiverFirstName},
                                                  {s.receiverMiddleName, t.receiverMiddleName},
                                                  {s.receiverLastName, t.receiverLastName},
                                                  {s.alterControl, t.alterControl}};
    for (const auto &pair : pairs)
        QCOMPARE(pair.first, pair.second);
    QCOMPARE(s.id, t.id);
    QCOMPARE(s.amountText, t.amountText);
    QCOMPARE(s.commissionText, t.commissionText);
    QCOMPARE(s.type, t.type);
    QCOMPARE(s.date, t.date);
}

void TestTransferReader::everyStoredByte()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    // Windows-1251 from 0xC0 on is А to я; 0xA8, 0xB8 and 0xB9 are Ё, ё and №.
    QByteArray capitals("\xA8\xB9");
    QByteArray small("\xB8");
    // The 32 steps add 0xC0 to 0xDF to the capitals and 0xE0 to 0xFF to the small letters; Ё, ё
    // and № are already in front.
    for (int b = 0; b < 32; ++b) {
        capitals.append(char(0xC0 + b));
        small.append(char(0xE0 + b));
    }
    // isql takes the statement's bytes as they are, as the operator program's own writes.
    db.close();
    // The bytes are spliced into the statement as a QByteArray, never as a QString, so no encoding
    // step touches them.
    QVERIFY2(db.runScript("UPDATE TRANSFER SET SENDER_LASTNAME = '" + capitals
                          + "', RECEIVER_LASTNAME = '" + small + "' WHERE TRANSFER_ID = 1001;"),
             qPrintable(db.lastError()));

    TransferReader reader;
    const TransferReader::Result<Transfer> r = reader.transfer(database(world), 1001);
    QVERIFY(r);
    // The expected order follows the bytes: Ё, then №, then А to Я.
    QCOMPARE(r.value->senderLastName, QString("Ё№АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"));
    QCOMPARE(r.value->receiverLastName, QString("ёабвгдежзийклмнопрстуфхцчшщъыьэюя"));
}

void TestTransferReader::oneCharacterPerByte()
{
    // The receipts take a name's first character for the first stored byte.
    for (int b = 1; b <= 0xFF; ++b) {
        // Every byte from 1 to 0xFF must decode to exactly one character, and as the first byte of
        // a longer array to that same character, so a receipt's first character is never merged or
        // dropped.
        const QByteArray one(1, char(b));
        const QString alone = TransferReader::decode(one);
        QCOMPARE(alone.size(), 1);
        QCOMPARE(TransferReader::decode(QByteArray(one + "\xC0\xE1")).left(1), alone);
    }
    // A null QVariant, as an SQL NULL gives, decodes to a null string.
    QVERIFY(TransferReader::decode(QVariant()).isNull());
}

void TestTransferReader::userName_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("name");
    // User 5 exists in the database as created; user 6 is added below; user 99 exists nowhere and
    // must give NotFound with no value.
    QTest::newRow("cashier 5") << 5 << true << "Сидорова А.";
    QTest::newRow("cashier 6") << 6 << true << "Ёлкина Щ.Ъ.";
    QTest::newRow("unknown") << 99 << false << QString();
}

void TestTransferReader::userName()
{
    QFETCH(int, userId);
    QFETCH(bool, found);
    QFETCH(QString, name);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addUser(6, "Ёлкина Щ.Ъ."));

    TransferReader reader;
    const TransferReader::Result<QString> r = reader.userName(database(world), userId);
    QCOMPARE(bool(r), found);
    // The value is optional, so a missing name is compared as an empty string.
    QCOMPARE(r.value.value_or(QString()), name);
    QCOMPARE(r.failure, found ? TransferReader::Failure::None : TransferReader::Failure::NotFound);
}

void TestTransferReader::cashierOf()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001))); // cashier 7

    TransferReader reader;
    const TransferReader::Result<int> r = reader.cashierOf(database(world), 1001);
    QVERIFY(r);
    QCOMPARE(*r.value, 7);

    // A missing transfer makes the reader log these two messages; the test fails if they do not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::value: not positioned on a valid record");
    QTest::ignoreMessage(QtCriticalMsg, "ID= 1002  cashier 0");
    const TransferReader::Result<int> missing = reader.cashierOf(database(world), 1002);
    QVERIFY(!missing);
    QCOMPARE(missing.failure, TransferReader::Failure::NotFound);
}

void TestTransferReader::completedAfter_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("cashier");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("limit"); // of the whole transfers read at once
    // Transfers 1, 2, 3, 5 and 8 are completed; the scan's limit is 1000, so it covers all of
    // them.
    QTest::newRow("all") << 0 << 0 << QList<int> {1, 2, 3, 5, 8} << 1000;
    QTest::newRow("after 3") << 3 << 0 << QList<int> {5, 8} << 1000;
    // Cashier 5 owns the odd ids and 8, which leaves 1, 3, 5 and 8 among the completed ones.
    QTest::newRow("cashier 5") << 0 << 5 << QList<int> {1, 3, 5, 8} << 1000;
    QTest::newRow("cashier 5 after 3") << 3 << 5 << QList<int> {5, 8} << 1000;
    QTest::newRow("negative cashier means all") << 0 << -1 << QList<int> {1, 2, 3, 5, 8} << 1000;
    QTest::newRow("cashier without transfers") << 0 << 9 << QList<int> {} << 1000;
    QTest::newRow("after the last") << 8 << 0 << QList<int> {} << 1000;
    // Starting after 1 with a limit of 2: completedAfter lists 2, 3, 5 and 8, while the scan holds
    // only 2 and 3.
    QTest::newRow("two at a time") << 1 << 0 << QList<int> {2, 3, 5, 8} << 2;
    QTest::newRow("cashier 5, three at a time") << 0 << 5 << QList<int> {1, 3, 5, 8} << 3;
}

void TestTransferReader::completedAfter()
{
    QFETCH(int, from);
    QFETCH(int, cashier);
    QFETCH(QList<int>, expected);
    QFETCH(int, limit);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    // Inserted out of order; 4 and 6 are not completed yet, 7 was cancelled.
    QList<TransferDbBuilder::Transfer> list;
    // Listed out of id order, so the ascending result has to come from the reader's ordering.
    for (int id : {8, 3, 1, 2, 4, 5, 6, 7}) {
        TransferDbBuilder::Transfer t = unistream::transfer(id, 100.5 * id, 0.25 * id);
        // Ids 1, 3, 5, 7 and 8 go to cashier 5; ids 2, 4 and 6 go to cashier 6.
        t.cashier = id % 2 == 1 || id == 8 ? 5 : 6;
        // Texts of every length, with the signs a packed reading uses, empty and missing ones.
        t.senderLastName = QStringLiteral("%1:-%2").arg(id).arg(QString(id * 7, QChar(0x0416)));
        // The middle name is null for 3, empty for 5 and "-" for every other id.
        t.senderMiddleName = id == 3 ? QString() : id == 5 ? QStringLiteral("") : "-";
        t.alterControl = QString::number(id * 111) + ':';
        // Here 40 marks a completed transfer, 30 one not yet completed and 50 a cancelled one,
        // matching the expected lists.
        t.status = id == 4 || id == 6 ? 30 : id == 7 ? 50 : 40;
        list << t;
    }
    QVERIFY2(db.addTransfers(list), qPrintable(db.lastError()));

    TransferReader reader;
    const TransferReader::Result<QList<int>> r
            = reader.completedAfter(database(world), from, cashier);
    QVERIFY(r);
    QCOMPARE(*r.value, expected);

    // The whole transfers of a scan: the same ones, each as its own reading gives it.
    const TransferReader::Result<QList<Transfer>> scan
            = reader.completedTransfersAfter(database(world), from, cashier, limit);
    QVERIFY2(scan, qPrintable(scan.error));
    // The first limit ids are expected, or all of them when there are fewer: a limit of 2 on {2,
    // 3, 5, 8} gives {2, 3}.
    const QList<int> first = expected.mid(0, limit);
    QCOMPARE(scan.value->size(), first.size());
    for (int i = 0; i < first.size(); ++i) {
        const TransferReader::Result<Transfer> one = reader.transfer(database(world), first[i]);
        QVERIFY(one);
        // Each scanned transfer must match the single read of the same id field by field, so the
        // two statements decode alike.
        QCOMPARE(fieldsOf(scan.value->at(i)), fieldsOf(*one.value));
    }
}

void TestTransferReader::missingTransfer_data()
{
    QTest::addColumn<qint64>("id");
    QTest::newRow("not in the table") << qint64(999);
    // Would be transfer 1001 if it were cut to 32 bits.
    QTest::newRow("beyond 32 bits") << (qint64(1) << 32) + 1001;
    QTest::newRow("negative") << qint64(-1);
}

void TestTransferReader::missingTransfer()
{
    QFETCH(qint64, id);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));

    TransferReader reader;
    const TransferReader::Result<Transfer> r = reader.transfer(database(world), id);
    QVERIFY(!r);
    QCOMPARE(r.failure, TransferReader::Failure::NotFound);
    // NotFound carries a null error text; only a failing statement fills it.
    QVERIFY(r.error.isNull());
}

void TestTransferReader::brokenStatement()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    // Renaming a column the reader's statement uses keeps the connection working but breaks the
    // statement, so the result is QueryFailed with a message naming the old column.
    QVERIFY2(db.exec("ALTER TABLE CURRENCY ALTER CURRENCY_SNAME TO SNAME_GONE"),
             qPrintable(db.lastError()));

    TransferReader reader;
    const TransferReader::Result<Transfer> r = reader.transfer(database(world), 1001);
    QVERIFY(!r);
    QCOMPARE(r.failure, TransferReader::Failure::QueryFailed);
    QVERIFY2(r.error.contains("CURRENCY_SNAME"), qPrintable(r.error));
}

void TestTransferReader::noConnection()
{
    TestWorld world;
    QVERIFY(world.isValid());
    SettingsStore::Values s;
    s.pathDB = world.root() + "/missing.fdb";
    s.userDB = TransferDbBuilder::defaultUser;
    s.passwordDB = TransferDbBuilder::defaultPassword;

    TransferReader reader;
    // Each read tries to attach once and says why it could not.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^DB Main not open: \".+\"$"));
    QTest::ignoreMessage(QtCriticalMsg, qPrintable("DB Main path: \"" + s.pathDB + "\""));
    const TransferReader::Result<Transfer> t = reader.transfer(s, 1001);
    QVERIFY(!t);
    QCOMPARE(t.failure, TransferReader::Failure::NoConnection);
    QVERIFY(t.error.isNull());

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^DB Main not open: \".+\"$"));
    QTest::ignoreMessage(QtCriticalMsg, qPrintable("DB Main path: \"" + s.pathDB + "\""));
    QCOMPARE(reader.completedAfter(s, 0, 0).failure, TransferReader::Failure::NoConnection);
}

void TestTransferReader::connectionPerThreadAndDatabase()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    const SettingsStore::Values s = database(world);

    TransferReader reader;
    // Two calls from the same thread with the same settings return the same connection name,
    // beginning with MAIN.
    const QString mine = reader.connection(s).connectionName();
    QVERIFY(mine.startsWith("MAIN"));
    QCOMPARE(reader.connection(s).connectionName(), mine);

    // Dropped, it is attached again under the same name at the next use.
    reader.dropConnection();
    QVERIFY(!QSqlDatabase::database(mine, false).isOpen());
    QVERIFY(reader.transfer(s, 1001));
    QVERIFY(QSqlDatabase::database(mine, false).isOpen());

    QString theirs;
    // The same reader used from another thread must get a connection of its own under a different
    // name.
    QThread *worker = QThread::create([&] {
        theirs = reader.connection(s).connectionName();
        reader.transfer(s, 1001);
    });
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY(!theirs.isEmpty());
    QVERIFY(theirs != mine);
    // A finished thread's connection is gone with it.
    QTRY_VERIFY(!QSqlDatabase::contains(theirs));
    delete worker;

    // Other settings, another connection; the old one is released.
    TestWorld other;
    TransferDbBuilder second(QString(), unistream::dbPath(other));
    QVERIFY2(second.create(), qPrintable(second.lastError()));
    // New settings replace this thread's connection with a new name, and the old name is gone from
    // QSqlDatabase.
    const QString replaced = reader.connection(database(other)).connectionName();
    QVERIFY(replaced != mine);
    QVERIFY(!QSqlDatabase::contains(mine));
}

QTEST_GUILESS_MAIN(TestTransferReader)
#include "tst_transferreader.moc"
