// Golden files: the exact task bytes, journal rows and log lines that fixed scenarios produce.
// With OSTREL_GOLDEN_RECORD=1 the files under tests/golden are written anew; otherwise every
// byte must match them.

#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "logcapture.h"
#include "providers/qcontactprovider.h"
#include "providers/qunistreamprovider.h"
#include "providers/transferreader.h"
#include "providers/unistreamreceipt.h"
#include "sampledata.h"
#include "settings/settingsstore.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "unistreamfixture.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextCodec>
#include <QtTest>

#include <functional>

// ---- Adapters --------------------------------------------------------------------------------
// The only code that calls the program's classes. Those classes are about to be reshaped: after
// that only this block should need re-pointing, while the scenarios and the golden files stay.
namespace app {
using Worker = QUnistreamDB;

QString journalFile()
{
    return JournalStore::journalFile();
}

// A transfer as the Unistream source hands it over to the journal; the new row's id, or 0.
int storeUnistream(Worker &worker, quint64 trId)
{
    QSignalSpy stored(&worker, &QUnistreamDB::sigNewTransactionPrint);
    SettingsStore settings;
    const SettingsStore::Values values = settings.snapshot();
    TransferReader reader;
    const auto transfer = reader.transfer(values, qint64(trId));
    TransactionInfo record;
    if (transfer)
        record = UnistreamReceipt::sale(*transfer.value, values, true);
    worker.slotStoreTransactionOnDB(QVariant::fromValue(record));
    return stored.isEmpty() ? 0 : stored.first().first().toInt();
}

// The Contact files of the shared folder into the journal, the way the worker takes them.
QList<int> scanContact(Worker &worker)
{
    QSignalSpy stored(&worker, &QUnistreamDB::sigNewTransactionPrint);
    worker.contactProvider()->scan();
    QList<int> ids;
    for (const QList<QVariant> &signal : qAsConst(stored))
        ids << signal.first().toInt();
    return ids;
}

void printSale(Worker &worker, int id, quint64 trId, bool fiscal, const QString &provider)
{
    worker.printSaleCheck(qulonglong(id), qulonglong(trId), fiscal, provider);
}

void printReturn(Worker &worker, int id, quint64 trId, bool fiscal, const QString &provider)
{
    worker.printReturnSaleCheck(qulonglong(id), qulonglong(trId), fiscal, provider);
}

void printSlip(Worker &worker, int id, quint64 trId, const QString &provider)
{
    worker.printSlipSaleCheck(qulonglong(id), qulonglong(trId), provider);
}

void scanAnswers(Worker &worker)
{
    worker.scanAnswers();
}

void startWorker(Worker &worker)
{
    worker.start();
}

bool stopWorker(Worker &worker)
{
    return worker.stop(10000);
}
} // namespace app
// ---- End of adapters -------------------------------------------------------------------------

namespace {
const QRegularExpression taskNamePattern(
        QStringLiteral("print-\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}_[0-9a-z]{6}\\.txt"));

// One line per value or message: backslash, CR, LF and the other control characters escaped.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += QString("\\x%1").arg(c, 2, 16, QChar('0'));
        else
            out += ch;
    }
    return out;
}

// The captured messages in their order, each step's label in front of what it logged.
class StepLog
{
public:
    void marker(const QString &text) { m_markers.append({m_capture.entries().size(), text}); }
    QStringList lines() const
    {
        const QList<QPair<QtMsgType, QString>> entries = m_capture.entries();
        QStringList out;
        int next = 0;
        for (int i = 0; i <= entries.size(); ++i) {
            while (next < m_markers.size() && m_markers.at(next).first == i)
                out << "--- " + m_markers.at(next++).second;
            if (i < entries.size())
                out << typeName(entries.at(i).first) + ": " + escaped(entries.at(i).second);
        }
        return out;
    }

private:
    static QString typeName(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
        }
        return "unknown";
    }

    LogCapture m_capture;
    QList<QPair<int, QString>> m_markers;
};

// Every journal row with every column, each value with its SQLite storage class.
struct JournalRow
{
    QStringList columns;
    QStringList values;
    QVariant id;
    QString provider;
    qint64 trId = 0;
};

QList<JournalRow> readJournal(const QString &orderBy)
{
    QList<JournalRow> rows;
    const QString name = "golden-reader";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(app::journalFile());
        if (db.open()) {
            QStringList columns;
            QSqlQuery info(db);
            info.exec("PRAGMA table_info(transactions)");
            while (info.next())
                columns << info.value(1).toString();
            QStringList selected;
            for (const QString &c : qAsConst(columns))
                selected << "typeof(" + c + ")" << c;
            QSqlQuery q(db);
            q.exec("SELECT " + selected.join(", ") + " FROM transactions ORDER BY " + orderBy);
            while (q.next()) {
                JournalRow row;
                row.columns = columns;
                for (int i = 0; i < columns.size(); ++i) {
                    const QString type = q.value(2 * i).toString();
                    const QVariant v = q.value(2 * i + 1);
                    if (type == "null")
                        row.values << "NULL";
                    else if (type == "text")
                        row.values << "text \"" + escaped(v.toString()) + "\"";
                    else
                        row.values << type + " " + escaped(v.toString());
                    if (columns.at(i) == "id")
                        row.id = v;
                    else if (columns.at(i) == "provider")
                        row.provider = v.toString();
                    else if (columns.at(i) == "tr_id")
                        row.trId = v.toLongLong();
                }
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

int countRows(const QString &where)
{
    int n = -1;
    const QString name = "golden-counter";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(app::journalFile());
        QSqlQuery q(db);
        if (db.open() && q.exec("SELECT count(*) FROM transactions WHERE " + where) && q.next())
            n = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(OSTREL_FIXTURES_DIR "/contact/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cp1251(const QString &text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

QByteArray markAnswer(const QString &docId, const QString &mark)
{
    return SampleData::answerLine(
            "get_fiscal_mark",
            QString("<?xml version=\"1.0\"?><Answer><GetFiskalMarkById fiskalDocId=\"%1\" "
                    "fiskalMark=\"%2\"/></Answer>")
                    .arg(docId, mark));
}

// Whole files only, as the cash-register server and the operator program put theirs in place.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

// The print tasks a scenario makes, each known by its ordinal and the step that made it.
class TaskLog
{
public:
    explicit TaskLog(const QString &shared)
        : m_shared(shared)
    { }

    // A task is written whole under "<name>.part" first and then renamed: the part file is not
    // yet a task, as the register server does not take it either.
    static bool isTask(const QString &relative) { return !relative.endsWith(".part"); }

    // Files the test itself puts into the shared folder are no tasks.
    bool put(const QString &relative, const QByteArray &bytes)
    {
        m_seen.insert(relative);
        return writeWhole(m_shared + '/' + relative, bytes);
    }

    // The tasks that appeared since the last look, in the order of their time-stamped names.
    // Task files not collected yet.
    int unseen() const
    {
        int count = 0;
        QDirIterator it(m_shared, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(m_shared).relativeFilePath(it.next());
            count += isTask(relative) && !m_seen.contains(relative) ? 1 : 0;
        }
        return count;
    }

    QList<int> collect(const QString &step)
    {
        QStringList fresh;
        QDirIterator it(m_shared, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(m_shared).relativeFilePath(it.next());
            if (isTask(relative) && !m_seen.contains(relative))
                fresh << relative;
        }
        std::sort(fresh.begin(), fresh.end(), [](const QString &a, const QString &b) {
            return QFileInfo(a).fileName() < QFileInfo(b).fileName();
        });
        QList<int> ordinals;
        for (const QString &relative : qAsConst(fresh)) {
            m_seen.insert(relative);
            QFile f(m_shared + '/' + relative);
            f.open(QIODevice::ReadOnly);
            Task task {int(m_tasks.size()) + 1, step, relative, f.readAll()};
            m_ordinal.insert(QFileInfo(relative).fileName(), task.ordinal);
            m_tasks << task;
            ordinals << task.ordinal;
        }
        return ordinals;
    }

    QString name(int ordinal) const { return QFileInfo(m_tasks.at(ordinal - 1).path).fileName(); }
    // Where the task stands, relative to the shared folder.
    QString path(int ordinal) const { return m_tasks.at(ordinal - 1).path; }
    int count() const { return m_tasks.size(); }

    // Task names become "<task N>"; names of tasks that never appeared "<no task N>".
    QString normalise(const QString &text)
    {
        QString out;
        int from = 0;
        auto match = taskNamePattern.globalMatch(text);
        while (match.hasNext()) {
            const auto m = match.next();
            out += text.mid(from, m.capturedStart() - from);
            const QString name = m.captured();
            if (m_ordinal.contains(name)) {
                out += QString("<task %1>").arg(m_ordinal.value(name));
            } else {
                if (!m_unwritten.contains(name))
                    m_unwritten.insert(name, m_unwritten.size() + 1);
                out += QString("<no task %1>").arg(m_unwritten.value(name));
            }
            from = m.capturedEnd();
        }
        return out + text.mid(from);
    }

    // A header line per task, then its exact bytes and a line feed.
    QByteArray text() const
    {
        QByteArray out;
        for (const Task &t : m_tasks) {
            const QString folder = QFileInfo(t.path).path();
            out += QString("=== task %1 | %2 | folder %3 | %4 bytes\n")
                           .arg(t.ordinal)
                           .arg(t.step, folder == "." ? QString("shared") : "shared/" + folder)
                           .arg(t.bytes.size())
                           .toUtf8();
            out += t.bytes + '\n';
        }
        return out;
    }

private:
    struct Task
    {
        int ordinal;
        QString step;
        QString path;
        QByteArray bytes;
    };
    QString m_shared;
    QSet<QString> m_seen;
    QList<Task> m_tasks;
    QHash<QString, int> m_ordinal;
    QHash<QString, int> m_unwritten;
};

// An operation without a readable date is journalled under the day it was taken: any day from
// the scenario's first to now reads "<today>".
QByteArray rowsText(const QList<JournalRow> &rows, TaskLog &tasks, const QDate &firstDay,
                    const QSet<QString> &skippedColumns)
{
    QStringList days;
    for (QDate d = firstDay; d <= QDate::currentDate(); d = d.addDays(1))
        days << "text \"" + d.toString("yyyy-MM-dd") + "\"";
    QByteArray out;
    for (int r = 0; r < rows.size(); ++r) {
        out += QString("=== row %1\n").arg(r + 1).toUtf8();
        const JournalRow &row = rows.at(r);
        for (int i = 0; i < row.columns.size(); ++i) {
            const QString column = row.columns.at(i);
            if (skippedColumns.contains(column))
                continue;
            QString value = tasks.normalise(row.values.at(i));
            if (column == "datetime" && days.contains(value))
                value = "text \"<today>\"";
            out += (column + ": " + value + '\n').toUtf8();
        }
    }
    return out;
}

QByteArray logText(const QStringList &lines, const QString &world, TaskLog &tasks)
{
    QByteArray out;
    for (QString line : lines) {
        line.replace(world, "<world>");
        out += tasks.normalise(line).toUtf8() + '\n';
    }
    return out;
}

bool recording()
{
    return qEnvironmentVariableIntValue("OSTREL_GOLDEN_RECORD") == 1;
}

QString goldenPath(const QString &name)
{
    return QStringLiteral(OSTREL_GOLDEN_DIR "/") + name;
}

// Nothing of the day the test runs may reach a golden file.
bool leaksToday(const QByteArray &bytes)
{
    const QDate today = QDate::currentDate();
    for (const char *format : {"yyyy-MM-dd", "dd.MM.yyyy", "yyyyMMdd", "yyyy_MM_dd"}) {
        if (bytes.contains(today.toString(format).toUtf8()))
            return true;
    }
    return false;
}

// Records the golden file or compares with it; on a difference, the first differing line.
bool goldenMatches(const QString &name, const QByteArray &actual, QString *why)
{
    if (leaksToday(actual)) {
        *why = name + ": today's date is in the output";
        return false;
    }
    const QString path = goldenPath(name);
    if (recording()) {
        QDir().mkpath(QFileInfo(path).path());
        if (!writeWhole(path, actual)) {
            *why = "cannot write " + path;
            return false;
        }
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = "missing golden file " + path + " (record it with OSTREL_GOLDEN_RECORD=1)";
        return false;
    }
    const QByteArray expected = f.readAll();
    if (expected == actual)
        return true;
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    for (int i = 0; i < qMax(want.size(), got.size()); ++i) {
        if (i < want.size() && i < got.size() && want.at(i) == got.at(i))
            continue;
        *why = QString("%1 differs at line %2\n   golden: %3\n   actual: %4")
                       .arg(name)
                       .arg(i + 1)
                       .arg(i < want.size() ? QString::fromUtf8(want.at(i)) : "<end of file>",
                            i < got.size() ? QString::fromUtf8(got.at(i)) : "<end of file>");
        break;
    }
    return false;
}
} // namespace

// A macro, so that a failure names the line of the scenario that produced the output.
#define GOLDEN_MATCH(name, actual)                                                                 \
    do {                                                                                           \
        QString why_;                                                                              \
        QVERIFY2(goldenMatches((name), (actual), &why_), qPrintable(why_));                        \
    } while (false)

class TestGolden : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stepByStep();
    void workerThread();
};

void TestGolden::initTestCase()
{
    if (recording())
        qInfo("Recording golden files into %s", OSTREL_GOLDEN_DIR);
}

namespace {
// 1001..1003 by cashier 7 with different amounts; 1004 by cashier 5, between banks of which no
// country is known, and of another transfer type.
bool addTransfers(TransferDbBuilder &db)
{
    TransferDbBuilder::Transfer other = unistream::transfer(1004, 500.50, 5.05);
    other.cashier = 5;
    other.type = 100;
    other.bankFrom = 300;
    other.bankTo = 400;
    other.senderLastName = "Константинопольский";
    other.senderFirstName = "Александр";
    other.senderMiddleName = "Ильич";
    other.alterControl = "0000000042";
    other.date = 45292;
    return db.addTransfers({unistream::transfer(1001, 1500.00, 15.00),
                            unistream::transfer(1002, 1234.29, 12.34),
                            unistream::transfer(1003, 99999.99, 0), other});
}

const QList<QPair<QString, QVariant>> wideWithAgent
        = {{"Slip/wideType", true},
           {"Slip/comission", 1},
           {"Slip/printComissionOnFR", true},
           {"Slip/comissionContact", 1.5},
           {"Slip/printComissionOnFRContact", true},
           {"Slip/ysloviaContact", "Условия Контакт\nВторая строка"},
           {"Slip/autoCheck", false},
           {"SlipPrint/SNO", "УСН"},
           {"SlipPrint/FNS", "www.nalog.gov.ru"},
           {"SlipPrint/User", "ООО Ромашка"},
           {"SlipPrint/Address", "Москва, Тверская 1"},
           {"SlipPrint/Kassir", "Сидорова А."},
           {"SlipPrint/INN", "7701234567"},
           {"SlipPrint/SNKKT", "0001234"},
           {"SlipPrint/IsAutoSlip", true}};

const QList<QPair<QString, QVariant>> narrowWithoutAgent
        = {{"Slip/wideType", false},
           {"Slip/comission", 0.57},
           {"Slip/printComissionOnFR", false},
           {"Slip/comissionContact", 2.5},
           {"Slip/printComissionOnFRContact", false},
           {"Slip/nalogNum", 3},
           {"Slip/nalogNumContact", 2},
           {"Base/splitKassir", true},
           {"SlipPrint/IsAutoSlip", false}};
} // namespace

// Everything on this thread, one step after the other: intake from both sources, every kind of
// task, answers (good, malformed, doubled) and a few inputs that must make nothing.
void TestGolden::stepByStep()
{
    const QDate firstDay = QDate::currentDate();
    TestWorld world;
    UNISTREAM_CREATE_DB(world, transfers);
    QVERIFY2(addTransfers(transfers), qPrintable(transfers.lastError()));
    unistream::writeSettings(world, wideWithAgent);

    TaskLog tasks(world.shared());
    QStringList logLines;
    QList<JournalRow> rows;
    {
        StepLog log;
        QScopedPointer<app::Worker> worker(new app::Worker);
        QHash<QString, int> id; // "Unistream 1001", "Contact 12345", ...
        QHash<QString, int> fiscalTask; // the last fiscal task of a row
        const auto step = [&](const QString &label, const std::function<void()> &action) {
            log.marker(label);
            action();
            return tasks.collect(label);
        };
        // Beside the task, where the register server writes it.
        const auto answer = [&](const QString &row, const QByteArray &bytes) {
            return fiscalTask.contains(row)
                    && tasks.put(tasks.path(fiscalTask.value(row)) + ".answer", bytes);
        };

        for (quint64 trId : {1001, 1002, 1003, 1004}) {
            step(QString("store Unistream %1").arg(trId), [&] {
                id.insert(QString("Unistream %1").arg(trId), app::storeUnistream(*worker, trId));
            });
        }
        QVERIFY(tasks.put("a-transfer.xml", fixture("transfer.xml")));
        QVERIFY(tasks.put("b-sample.xml", cp1251(SampleData::contactXml(4242))));
        QVERIFY(tasks.put("c-no-amount.xml", fixture("no-amount.xml")));
        QList<int> contactIds;
        step("scan Contact files", [&] { contactIds = app::scanContact(*worker); });
        QCOMPARE(contactIds.size(), 3);
        id.insert("Contact 12345", contactIds.at(0));
        id.insert("Contact 4242", contactIds.at(1));
        id.insert("Contact 0", contactIds.at(2));
        QCOMPARE(id.size(), 7);
        QVERIFY(!id.values().contains(0));

        struct Print
        {
            QString kind; // sale, copy, return, return copy, slip
            QString provider;
            quint64 trId;
            QString row = QString(); // the journal row to print from, when not the operation's own
        };
        const auto print = [&](const Print &p) {
            const QString own = p.provider + ' ' + QString::number(p.trId);
            const QString row = p.row.isEmpty() ? own : p.row;
            const int rowId = id.value(row);
            const QString label
                    = p.kind + ", " + own + (row == own ? QString() : " on the row of " + row);
            const QList<int> made = step(label, [&] {
                if (p.kind == "sale" || p.kind == "copy")
                    app::printSale(*worker, rowId, p.trId, p.kind == "sale", p.provider);
                else if (p.kind == "return" || p.kind == "return copy")
                    app::printReturn(*worker, rowId, p.trId, p.kind == "return", p.provider);
                else
                    app::printSlip(*worker, rowId, p.trId, p.provider);
            });
            if ((p.kind == "sale" || p.kind == "return") && made.size() == 1)
                fiscalTask.insert(row, made.first());
        };

        // Wide tape, the agent's commission on the register.
        const QList<Print> first = {{"copy", "Unistream", 1001}, {"sale", "Unistream", 1001},
                                    {"slip", "Unistream", 1001}, {"sale", "Unistream", 1002},
                                    {"sale", "Unistream", 1003}, {"copy", "Contact", 12345},
                                    {"sale", "Contact", 12345},  {"slip", "Contact", 12345},
                                    {"sale", "Contact", 4242},   {"sale", "Contact", 0}};
        for (const Print &p : first)
            print(p);
        QCOMPARE(fiscalTask.size(), 6);

        QVERIFY(answer("Unistream 1001", markAnswer("101", "3826540712")));
        QVERIFY(answer("Unistream 1002", markAnswer("102", "0012345678")));
        QVERIFY(answer("Unistream 1003",
                       markAnswer("103", "1111111111") + "\n" + markAnswer("203", "2222222222")));
        QVERIFY(answer("Contact 12345", markAnswer("104", "4444444444") + "\r\n"));
        QVERIFY(answer("Contact 4242",
                       SampleData::answerLine("get_fiscal_mark",
                                              "<Answer><GetFiskalMarkById fiskalDocId=\"105\"")));
        QVERIFY(answer("Contact 0", markAnswer("106", "6666666666")));
        step("answers: one line each, two lines, malformed XML",
             [&] { app::scanAnswers(*worker); });

        for (const Print &p : QList<Print> {{"slip", "Unistream", 1001},
                                            {"slip", "Unistream", 1003},
                                            {"slip", "Contact", 12345},
                                            {"slip", "Contact", 4242},
                                            {"slip", "Contact", 0}})
            print(p);

        QVERIFY(answer("Contact 4242", markAnswer("105", "5555555555")));
        step("answer again after the malformed one", [&] { app::scanAnswers(*worker); });
        print({"slip", "Contact", 4242});

        // Narrow tape, no agent's commission on the register, a folder per cashier.
        unistream::writeSettings(world, narrowWithoutAgent);
        const QList<Print> second
                = {{"copy", "Unistream", 1002},        {"sale", "Unistream", 1004},
                   {"slip", "Unistream", 1004},        {"return", "Unistream", 1001},
                   {"return copy", "Unistream", 1002}, {"copy", "Contact", 12345},
                   {"sale", "Contact", 12345},         {"return", "Contact", 4242},
                   {"return copy", "Contact", 12345},  {"slip", "Contact", 4242}};
        for (const Print &p : second)
            print(p);

        QVERIFY(answer("Unistream 1004", markAnswer("107", "7777777777")));
        QVERIFY(answer("Unistream 1001", markAnswer("108", "8888888888")));
        QVERIFY(answer("Contact 4242", markAnswer("109", "9999999999")));
        step("answers for the cashier's folder and the returns",
             [&] { app::scanAnswers(*worker); });
        for (const Print &p : QList<Print> {{"slip", "Unistream", 1004},
                                            {"slip", "Unistream", 1001},
                                            {"slip", "Contact", 4242}})
            print(p);

        // Inputs that make no task: a transfer the database does not have, an unknown source.
        for (const Print &p : QList<Print> {{"sale", "Unistream", 9999, "Unistream 1001"},
                                            {"copy", "Unistream", 9999, "Unistream 1001"},
                                            {"return", "Unistream", 9999, "Unistream 1001"},
                                            {"slip", "Unistream", 9999, "Unistream 1001"},
                                            {"sale", "Western", 1002, "Unistream 1002"}})
            print(p);
        step("store Unistream 1001 again", [&] { app::storeUnistream(*worker, 1001); });

        worker.reset();
        logLines = log.lines();
    }
    rows = readJournal("id");
    QCOMPARE(rows.size(), 7);

    GOLDEN_MATCH("scenario-a.tasks", tasks.text());
    GOLDEN_MATCH("scenario-a.rows", rowsText(rows, tasks, firstDay, {}));
    GOLDEN_MATCH("scenario-a.log", logText(logLines, world.root(), tasks));
}

// The worker thread takes the transfers and the Contact files by itself; the receipts are asked
// for from this thread and printed by the worker, and the answers reach the rows through it.
void TestGolden::workerThread()
{
    const QDate firstDay = QDate::currentDate();
    TestWorld world;
    UNISTREAM_CREATE_DB(world, transfers);
    QVERIFY2(addTransfers(transfers), qPrintable(transfers.lastError()));
    unistream::writeSettings(world, wideWithAgent);
    TaskLog tasks(world.shared());
    QVERIFY(tasks.put("a-transfer.xml", fixture("transfer.xml")));
    QVERIFY(tasks.put("b-sample.xml", cp1251(SampleData::contactXml(4242))));
    QVERIFY(tasks.put("c-sample.xml", cp1251(SampleData::contactXml(4243))));
    constexpr int count = 7;

    app::Worker worker;
    app::startWorker(worker);
    QTRY_COMPARE_WITH_TIMEOUT(countRows("1"), count, 60000);

    const QList<JournalRow> taken = readJournal("provider, tr_id");
    QCOMPARE(taken.size(), count);
    for (const JournalRow &row : taken) {
        const QString label = QString("sale, %1 %2").arg(row.provider).arg(row.trId);
        app::printSale(worker, row.id.toInt(), quint64(row.trId), true, row.provider);
        // Carried out by the worker thread.
        QTRY_COMPARE(tasks.unseen(), 1);
        QCOMPARE(tasks.collect(label).size(), 1);
    }
    for (int n = 1; n <= tasks.count(); ++n) {
        QVERIFY(tasks.put(tasks.name(n) + ".answer",
                          markAnswer(QString::number(200 + n), QString::number(3000000000 + n))));
    }
    QTRY_COMPARE_WITH_TIMEOUT(countRows("fiskal_mark IS NOT NULL"), count, 60000);
    QVERIFY(app::stopWorker(worker));

    GOLDEN_MATCH("scenario-b.tasks", tasks.text());
    GOLDEN_MATCH("scenario-b.rows",
                 rowsText(readJournal("provider, tr_id"), tasks, firstDay, {"id"}));
}

QTEST_MAIN(TestGolden)
#include "tst_golden.moc"
