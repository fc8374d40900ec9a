// The transfer database's texts as the operator program leaves them: Windows-1251 bytes written
// by isql from a fixture, never through Qt's FireBird driver, whose text conversion differs
// between Qt versions and would hide a wrong decoding in a round trip. What the cashier sees and
// the register prints must be those bytes decoded as Windows-1251.

#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "providers/qunistreamprovider.h"
#include "providers/transactioninfo.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "unistreamfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Reads the script as raw bytes with no decoding, so its Windows-1251 texts reach isql unchanged;
// an unreadable file gives an empty array, which the test rejects.
QByteArray fixture()
{
    QFile f(QStringLiteral(OSTREL_FIXTURES_DIR "/unistream/transfers-cp1251.sql"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the bytes of the folder's only print task; no task, or more than one, gives an empty
// array, which never equals the expected task.
QByteArray onlyTask(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({"print-*.txt"}, QDir::Files);
    if (names.size() != 1)
        return QByteArray();
    QFile f(folder + '/' + names.first());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestTransferBytes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void journalAndReceiptFromStoredBytes();
};

void TestTransferBytes::initTestCase()
{
    // QSignalSpy can record only arguments of registered metatypes, so this registration runs once
    // before any spy is made.
    TransactionInfo::registerMetaType();
}

void TestTransferBytes::journalAndReceiptFromStoredBytes()
{
    TestWorld world;
    QVERIFY(world.isValid());
    // The database is first created empty by the builder and closed; only then does isql load the
    // fixture's rows into it.
    TransferDbBuilder transfers(QString(), unistream::dbPath(world));
    QVERIFY2(transfers.create(), qPrintable(transfers.lastError()));
    transfers.close();
    const QByteArray script = fixture();
    QVERIFY(!script.isEmpty());
    QVERIFY2(transfers.runScript(script), qPrintable(transfers.lastError()));
    unistream::writeSettings(world, {{"Base/startSlipNum", 2000}, {"Base/userId", 5}});

    QUnistreamDB db;
    QSignalSpy cashier(&db, &QUnistreamDB::sigCashierName);
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    // A single scan finds the fixture's single transfer and emits one print signal and one
    // cashier-name signal; the name must come out as the stored bytes decoded.
    db.unistreamProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(cashier.size(), 1);
    QCOMPARE(cashier.first().first().toString(), QString("Ёлкина Я.Щ."));

    // The names' initials are each the first stored byte of a name, decoded.
    JournalReader journal;
    // The journal row keeps the decoded texts: each party as a surname with initials and the
    // country in brackets, joined by an arrow, followed by the control number.
    const QList<QVariantList> rows = journal.select(
            "SELECT tr_id, provider, fio_from_to, alter_control FROM transactions");
    QCOMPARE(rows.size(), 1);
    QStringList row;
    for (const QVariant &value : rows.first())
        row << value.toString();
    QCOMPARE(
            row,
            QStringList({"2001", "Unistream",
                         "Объёмов Ю Ф (РОССИЯ) -> Їжакова-Щукіна Ґ І (ЎЗБЕКИСТОН)", "7700112233"}));

    // The receipt for transfer 2001 becomes exactly one print task file in the shared folder.
    db.printSaleCheck(1, 2001, true, "Unistream");
    const QStringList text {"КАССОВЫЙ ЧЕК № 2001",
                            "Дата перевода:",
                            " 15.03.2023",
                            "Сумма денежного перевода:",
                            " 2500RUB",
                            "Комиссия за перевод:",
                            " 25 RUB",
                            "Комиссия агента:",
                            " 25 RUB",
                            "ИТОГО: 2550 RUB",
                            "ОПЕРАЦИЯ:",
                            " Стандартный денежный перевод между физическими лицами",
                            "СТРАНА: РОССИЯ",
                            "Отправитель:",
                            " Объёмов Юрий Фёдорович",
                            "Получатель:",
                            " Їжакова-Щукіна Ґанна Іванівна",
                            "РЕГИОН ПОЛУЧЕНИЯ:",
                            " ЎЗБЕКИСТОН",
                            "КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:",
                            " 7700112233",
                            "СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ",
                            "",
                            "Условие 1",
                            "Условие 2"};
    // The task is the text block followed by the register commands, with sums in hundredths: 2500
    // RUB is 250000, each 25 RUB commission is 2500, and the 2550 RUB total is 255000.
    const QByteArray expected = (unistream::textBlock(text)
                                 + "\nb;0;;\n"
                                   "smde;Денежный перевод;250000;1000;4;0\n"
                                   "smde;Комиссия за денежный перевод;2500;1000;4;0\n"
                                   "smde;Комиссия агента;2500;1000;4;0\n"
                                   "tmde;255000;0;0;0;4;0;0;0;\n"
                                   "cut_check;\n"
                                   "d;\n"
                                   "get_fiscal_mark;0;")
                                        .toUtf8();
    // Compared as whole byte arrays, so one wrongly decoded or re-encoded character anywhere fails
    // the test.
    QCOMPARE(onlyTask(world.shared()), expected);
}

QTEST_GUILESS_MAIN(TestTransferBytes)
#include "tst_transferbytes.moc"
