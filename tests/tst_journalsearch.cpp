// Searching the whole journal, its totals and its export, on a real journal file.

#include "journal/fiscaltasks.h"
#include "journal/journalsearch.h"
#include "journal/journalstore.h"
#include "journal/searchindex.h"
#include "csvreader.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"

#include <QtTest>

namespace {
// One row to insert: its provider, transfer number, control number, amount, client names and day.
struct Sample
{
    const char *provider;
    qint64 trId;
    const char *control;
    double amount;
    const char *clients;
    QDate day;
};

// Five rows over three days; row 2 sold and returned, rows 1 and 3 sold, rows 4 and 5 not printed.
const QList<Sample> samples = {
        {"Unistream", 1001, "1234567890", 1500.00, "Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)",
         QDate(2026, 12, 10)},
        {"Contact", 7730021, "7730021", 5050.50, "Ольга С -> Азамат У", QDate(2026, 12, 11)},
        {"Unistream", 1002, "2234567890", 300.00, "СИДОРОВА А В -> Каримов Р Ш",
         QDate(2026, 12, 11)},
        {"Unistream", 1003, "3234567890", 1500.00, "Ким Е Д -> \"Ли\"; В С", QDate(2026, 12, 12)},
        {"Contact", 7730022, "7730022", 70.00, "Anna\nSmith -> Иванова О", QDate(2026, 12, 12)},
};

// Rows 1 to 5 take the samples' order; rows 1 and 3 then get a sale document, row 2 a sale and a
// return, and rows 4 and 5 none.
void fill(JournalStore &store)
{
    QVERIFY(store.open());
    for (const Sample &s : samples) {
        TransactionInfo r = SampleData::record(s.provider, quint64(s.trId));
        r.alter_control = s.control;
        r.summa = s.amount;
        r.fio_from_to = s.clients;
        QVERIFY(store.insert(r, s.day));
    }
    FiscalTasks tasks = store.fiscalTasks();
    const auto document = [&tasks](int row, FiscalTasks::Kind kind, const QString &name, qint64 kop,
                                   const QString &doc) {
        QVERIFY(tasks.record(row, kind, name, "", kop));
        QVERIFY(tasks.confirm(row, name, kind == FiscalTasks::Kind::Sale));
        QVERIFY(tasks.saveAnswer(name, doc, "99" + doc).committed);
    };
    document(1, FiscalTasks::Kind::Sale, "print-1.txt", 153000, "11");
    document(2, FiscalTasks::Kind::Sale, "print-2.txt", 508050, "12");
    document(2, FiscalTasks::Kind::Return, "print-3.txt", 508050, "13");
    document(3, FiscalTasks::Kind::Sale, "print-4.txt", 30600, "14");
}

// Returns ids in the order the query gives them, newest first in every expectation; a failed query
// gives the single id -1 so it cannot pass for an empty result.
QList<int> found(JournalStore &store, const JournalSearch::Query &query)
{
    QSqlQuery q = JournalSearch(store.database()).listQuery(query);
    QList<int> ids;
    if (!q.exec())
        return {-1};
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}
} // namespace

class TestJournalSearch : public QObject
{
    Q_OBJECT
private slots:
    void findsOverTheWholeJournal_data();
    void findsOverTheWholeJournal();
    void newRowsAreFoundAndClearingEmptiesTheIndex();
    void totalsOfARange();
    void csvOfARange();
    void csvCellsAreNeverFormulas_data();
    void csvCellsAreNeverFormulas();
    void controlCharactersAndWordsInTheSearch_data();
    void controlCharactersAndWordsInTheSearch();
};

void TestJournalSearch::findsOverTheWholeJournal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<int>>("ids");

    // A null date leaves that end of the range open.
    const QDate none;
    QTest::newRow("transfer number") << "1002" << none << none << QList<int> {3};
    QTest::newRow("control number") << "2234567890" << none << none << QList<int> {3};
    // The Contact number sits in both the transfer and control columns, yet row 2 is found once.
    QTest::newRow("Contact number, both columns") << "7730021" << none << none << QList<int> {2};
    // Case is ignored, so the lower-case text matches names in any case.
    QTest::newRow("part of a name, lower case") << "иванов" << none << none << QList<int> {5, 1};
    QTest::newRow("part of a name, upper case") << "ИДОРОВ" << none << none << QList<int> {3};
    QTest::newRow("part of a name, mixed") << "оЛьГа" << none << none << QList<int> {2};
    QTest::newRow("a quote in the text") << "\"Ли\"" << none << none << QList<int> {4};
    // Rows 1 and 4 both hold 1500.00.
    QTest::newRow("amount, whole") << "1500" << none << none << QList<int> {4, 1};
    // Comma and point are both read as a decimal separator, and the trailing zero may be left off.
    QTest::newRow("amount, decimal comma") << "5050,50" << none << none << QList<int> {2};
    QTest::newRow("amount, decimal point") << "5050.5" << none << none << QList<int> {2};
    // A two-letter text finds no names.
    QTest::newRow("two letters find no names") << "Ив" << none << none << QList<int> {};
    QTest::newRow("a range alone")
            << "" << QDate(2026, 12, 11) << QDate(2026, 12, 11) << QList<int> {3, 2};
    // From the middle day onward: row 1 falls before the range.
    QTest::newRow("text and range") << "1500" << QDate(2026, 12, 11) << none << QList<int> {4};
    QTest::newRow("name and range") << "иванов" << QDate(2026, 12, 12) << QDate(2026, 12, 12)
                                    << QList<int> {5};
    QTest::newRow("name and a range without rows")
            << "иванов" << QDate(2027, 1, 1) << QDate(2027, 1, 2) << QList<int> {};
    QTest::newRow("up to a day") << "" << none << QDate(2026, 12, 10) << QList<int> {1};
    QTest::newRow("nothing") << "Пушкин" << none << none << QList<int> {};
    // The text is only searched for; the row count checked below shows the table is untouched.
    QTest::newRow("SQL in the text")
            << "'; DROP TABLE transactions; --" << none << none << QList<int> {};
}

void TestJournalSearch::findsOverTheWholeJournal()
{
    QFETCH(QString, text);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<int>, ids);
    TestWorld world;
    JournalStore store;
    fill(store);
    QVERIFY(SearchIndex::exists(store.database()));
    QCOMPARE(found(store, {text, from, to}), ids);
    // Searching never changes the journal: all five rows are still there.
    QCOMPARE(JournalReader().rows(), samples.size());
}

void TestJournalSearch::newRowsAreFoundAndClearingEmptiesTheIndex()
{
    TestWorld world;
    {
        // A journal from before the index: its rows are indexed when it is opened.
        JournalStore old;
        fill(old);
        // Dropping the index table and its trigger leaves a journal without the index; the next
        // open builds it again from the rows.
        QSqlQuery drop(old.database());
        QVERIFY(drop.exec("DROP TABLE journal_search"));
        QVERIFY(drop.exec("DROP TRIGGER IF EXISTS journal_search_add"));
    }
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(found(store, {"петров", {}, {}}), QList<int> {1});
    TransactionInfo r = SampleData::record("Contact", 42);
    r.fio_from_to = "Петрова Е -> Щукин Ё";
    QVERIFY(store.insert(r, QDate(2026, 12, 13)));
    // The new row 6 is indexed as it is inserted and found before row 1.
    QCOMPARE(found(store, {"петров", {}, {}}), (QList<int> {6, 1}));

    // Clearing empties the index too, and the row put back afterwards is row 1.
    QVERIFY(store.clear());
    QCOMPARE(found(store, {"петров", {}, {}}), QList<int> {});
    QVERIFY(store.insert(r, QDate(2026, 12, 13)));
    QCOMPARE(found(store, {"щукин", {}, {}}), QList<int> {1});
}

void TestJournalSearch::totalsOfARange()
{
    TestWorld world;
    JournalStore store;
    fill(store);
    JournalSearch search(store.database());
    // Null dates take the whole journal, with one entry per provider.
    const std::optional<JournalSearch::Totals> all = search.totals({}, {});
    QVERIFY2(all, qPrintable(search.lastError()));
    QCOMPARE(all->providers.size(), 2);
    QCOMPARE(all->providers.at(0).provider, QStringLiteral("Contact"));
    QCOMPARE(all->providers.at(0).operations, 2);
    // Row 2's sale and return of 508050 kopecks cancel out to 0.
    QCOMPARE(all->providers.at(0).fiscalKop, qint64(0)); // sold and returned
    QCOMPARE(all->providers.at(1).provider, QStringLiteral("Unistream"));
    QCOMPARE(all->providers.at(1).operations, 3);
    QCOMPARE(all->providers.at(1).fiscalKop, qint64(153000 + 30600));
    QList<int> unmarked;
    for (const JournalSearch::Unmarked &u : all->unmarked)
        unmarked << u.id;
    // Rows 4 and 5 have no fiscal document, so both are listed as unmarked.
    QCOMPARE(unmarked, (QList<int> {4, 5}));

    // On the middle day the second provider entry holds only row 3, with its 30600 kopecks, and no
    // row lacks a mark.
    const std::optional<JournalSearch::Totals> day
            = search.totals(QDate(2026, 12, 11), QDate(2026, 12, 11));
    QVERIFY(day);
    QCOMPARE(day->providers.size(), 2);
    QCOMPARE(day->providers.at(1).operations, 1);
    QCOMPARE(day->providers.at(1).fiscalKop, qint64(30600));
    QVERIFY(day->unmarked.isEmpty());
}

void TestJournalSearch::csvOfARange()
{
    TestWorld world;
    JournalStore store;
    fill(store);
    const std::optional<QByteArray> csv
            = JournalSearch(store.database()).csv(QDate(2026, 12, 11), QDate(2026, 12, 12));
    QVERIFY(csv);
    // Expected export: a UTF-8 byte order mark, semicolon separators, CRLF line ends,
    // day.month.year dates and comma decimals; cells holding a quote, semicolon or newline are
    // quoted with inner quotes doubled, and row 2's fiscal cells come from its return document.
    const QByteArray expected
            = "\xEF\xBB\xBF"
              "id;Провайдер;№ перевода;Контрольный номер;Дата;Сумма;Клиенты;Операция;Распечатан;"
              "Фиск. признак;Фиск. номер\r\n"
              "2;Contact;7730021;7730021;11.12.2026;5050,50;Ольга С -> Азамат У;Оплата услуг;нет;"
              "9913;13\r\n"
              "3;Unistream;1002;2234567890;11.12.2026;300,00;СИДОРОВА А В -> Каримов Р Ш;Оплата "
              "услуг;да;9914;14\r\n"
              "4;Unistream;1003;3234567890;12.12.2026;1500,00;\"Ким Е Д -> \"\"Ли\"\"; В "
              "С\";Оплата "
              "услуг;нет;;\r\n"
              "5;Contact;7730022;7730022;12.12.2026;70,00;\"Anna\nSmith -> Иванова О\";Оплата "
              "услуг;нет;;\r\n";
    QCOMPARE(QString::fromUtf8(*csv), QString::fromUtf8(expected));
}

void TestJournalSearch::csvCellsAreNeverFormulas_data()
{
    // The value column is what the journal stores and cell is what a spreadsheet reads back from
    // the file.
    QTest::addColumn<QString>("value"); // as the journal holds it
    QTest::addColumn<QString>("cell"); // as a spreadsheet reads it from the file

    // Each value starting with =, @, +, -, a tab or a carriage return gets an apostrophe in front,
    // even when it also holds a separator.
    QTest::newRow("a link formula") << "=HYPERLINK(\"http://x.example/\",\"Нажмите\")"
                                    << "'=HYPERLINK(\"http://x.example/\",\"Нажмите\")";
    QTest::newRow("an at-sign function") << "@SUM(1+1)"
                                         << "'@SUM(1+1)";
    QTest::newRow("a plus") << "+7(900)cmd|' /C calc'!A0"
                            << "'+7(900)cmd|' /C calc'!A0";
    QTest::newRow("a minus") << "-2+3+cmd|' /C calc'!A0"
                             << "'-2+3+cmd|' /C calc'!A0";
    QTest::newRow("a tab first") << "\t=1+1"
                                 << "'\t=1+1";
    QTest::newRow("a carriage return first") << "\r=1+1"
                                             << "'\r=1+1";
    QTest::newRow("a formula with a field separator") << "=1;2"
                                                      << "'=1;2";
    // An equals sign after the first character, or after a leading blank, leaves the value as it
    // is.
    QTest::newRow("an equals sign inside") << "Иванов = Петров"
                                           << "Иванов = Петров";
    QTest::newRow("a blank first") << " =1" << " =1";
    QTest::newRow("a plain name") << "Ольга С -> Азамат У"
                                  << "Ольга С -> Азамат У";
}

void TestJournalSearch::csvCellsAreNeverFormulas()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    TestWorld world;
    JournalStore store;
    QVERIFY(store.open());
    // Every text column holds the value; the numbers are negative, which is no formula.
    TransactionInfo r = SampleData::record("Contact", 7);
    r.alter_control = value;
    r.fio_from_to = value;
    r.operation = value;
    // The amount leaves the export as -100,00 with no apostrophe in front.
    r.summa = -100.0;
    QVERIFY(store.insert(r, QDate(2026, 12, 11)));
    FiscalTasks tasks = store.fiscalTasks();
    QVERIFY(tasks.record(1, FiscalTasks::Kind::Sale, "print-1.txt", "", 10000));
    QVERIFY(tasks.confirm(1, "print-1.txt", true));
    // Document number and mark both hold the value, so both fiscal cells are checked as well.
    QVERIFY(tasks.saveAnswer("print-1.txt", value, value).committed);

    const std::optional<QByteArray> csv
            = JournalSearch(store.database()).csv(QDate(2026, 12, 11), QDate(2026, 12, 11));
    QVERIFY(csv);
    QString error;
    // Parsing the export back undoes the CSV quoting, so each cell is compared as a spreadsheet
    // would read it; the file holds a header and one row.
    const QList<QStringList> records = CsvReader::parse(*csv, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(records.size(), 2);
    const QStringList expected
            = {"1", "Contact", "7", cell, "11.12.2026", "-100,00", cell, cell, "да", cell, cell};
    QCOMPARE(records.at(1), expected);
}

void TestJournalSearch::controlCharactersAndWordsInTheSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ids");

    const QString nul(QChar(0));
    // Control characters are dropped from the text, so the two halves join into one name.
    QTest::newRow("a NUL inside a name") << "ива" + nul + "нов" << QList<int> {5, 1};
    QTest::newRow("a NUL after a number") << "1002" + nul << QList<int> {3};
    // A text of a NUL alone becomes empty and lists all seven rows, newest first.
    QTest::newRow("a NUL alone: no text") << nul << QList<int> {7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("controls around a name") << "\x01иванов\x1f\x7f" << QList<int> {5, 1};
    QTest::newRow("a tab after an amount") << "5050,50\t" << QList<int> {2};
    // Words a number reader would take as not-a-number or infinity are searched as names, finding
    // the added row whose names contain them.
    QTest::newRow("nan is a name") << "nan" << QList<int> {6};
    QTest::newRow("NaN is a name") << "NaN" << QList<int> {6};
    QTest::newRow("inf is a name") << "inf" << QList<int> {7};
    QTest::newRow("Inf is a name") << "Inf" << QList<int> {7};
    // Exponents, hexadecimal and negative numbers are not read as amounts, and nothing matches
    // them as names.
    QTest::newRow("an exponent is no amount") << "3e2" << QList<int> {};
    QTest::newRow("a hexadecimal number is no amount") << "0x12c" << QList<int> {};
    QTest::newRow("a negative amount") << "-70" << QList<int> {};
    QTest::newRow("a plain amount still is one") << "300.00" << QList<int> {3};
}

void TestJournalSearch::controlCharactersAndWordsInTheSearch()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ids);
    TestWorld world;
    JournalStore store;
    fill(store);
    // Names that hold what a number reader takes for a number.
    for (const char *clients : {"Fernando Nanni -> Ким Е", "Ана Infante -> Ли В"}) {
        TransactionInfo r = SampleData::record("Contact", 8000);
        r.fio_from_to = QString::fromUtf8(clients);
        r.summa = 1000.0;
        QVERIFY(store.insert(r, QDate(2026, 12, 13)));
    }
    QCOMPARE(found(store, {text, QDate(), QDate()}), ids);
}

QTEST_GUILESS_MAIN(TestJournalSearch)
#include "tst_journalsearch.moc"
