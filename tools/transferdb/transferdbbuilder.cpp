/*
 * Builds the FireBird transfer database in two ways: isql-fb runs the DDL and any raw scripts from
 * a temporary file, while Qt's QIBASE driver, under a connection name unique to each builder, runs
 * every insert and query. create() runs isql first and then open(), so the builder is left
 * attached; the add helpers, addTransfers() and maxTransferId() all need that open connection and
 * set lastError() when it is missing. Text columns get their Windows-1251 bytes through
 * storedText() and textPlaceholder(), so the bytes reach the column unchanged. Every failing step
 * leaves its reason in m_error and returns false, or -1 from maxTransferId().
 */
#include "transferdbbuilder.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextCodec>

const char *const TransferDbBuilder::defaultUser = "SYSDBA";
const char *const TransferDbBuilder::defaultPassword = "vartenhol";

namespace {
const char schema[]
        = "CREATE TABLE CURRENCY (CURRENCY_ID INTEGER NOT NULL PRIMARY KEY,\n"
          "  CURRENCY_SNAME VARCHAR(10) CHARACTER SET NONE);\n"
          "CREATE TABLE COUNTRY (ID INTEGER NOT NULL PRIMARY KEY,\n"
          "  COUNTRY_NAME VARCHAR(100) CHARACTER SET NONE);\n"
          "CREATE TABLE REGION (REGION_ID INTEGER NOT NULL PRIMARY KEY, COUNTRY_ID INTEGER);\n"
          "CREATE TABLE BANK (BANK_ID INTEGER NOT NULL PRIMARY KEY, REGION_ID INTEGER);\n"
          "CREATE TABLE USERS (USER_ID INTEGER NOT NULL PRIMARY KEY,\n"
          "  USER_NAME VARCHAR(100) CHARACTER SET NONE);\n"
          "CREATE TABLE TRANSFER (TRANSFER_ID INTEGER NOT NULL PRIMARY KEY,\n"
          "  TRANSFER_STATUS INTEGER, CASHIER INTEGER,\n"
          "  AMOUNT DOUBLE PRECISION, COMMISSUM DOUBLE PRECISION,\n"
          "  TRANSFER_TYPE INTEGER, CURRENCY_ID INTEGER,\n"
          "  SENDER_FIRSTNAME VARCHAR(60) CHARACTER SET NONE,\n"
          "  SENDER_MIDDLENAME VARCHAR(60) CHARACTER SET NONE,\n"
          "  SENDER_LASTNAME VARCHAR(60) CHARACTER SET NONE,\n"
          "  RECEIVER_FIRSTNAME VARCHAR(60) CHARACTER SET NONE,\n"
          "  RECEIVER_MIDDLENAME VARCHAR(60) CHARACTER SET NONE,\n"
          "  RECEIVER_LASTNAME VARCHAR(60) CHARACTER SET NONE,\n"
          "  ALTER_CONTROL VARCHAR(30) CHARACTER SET NONE,\n"
          "  TRANSFER_DATE INTEGER, BANKFROM INTEGER, BANKTO INTEGER);\n"
          "COMMIT;\n";

// Makes a single-quoted SQL literal for the isql scripts by doubling inner quotes, so it's becomes
// 'it''s'.
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The operator program stores Windows-1251 bytes. They go to the server as a binary blob cast to
// the column's type, so no driver's idea of the connection's character set touches them.
QVariant storedText(const QString &text)
{
    // A null QString becomes a null QVariant, which binds as SQL NULL; an empty but non-null
    // string still becomes an empty byte array.
    if (text.isNull())
        return QVariant();
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec->fromUnicode(text);
}

// The placeholder of a text column of the given length.
QString textPlaceholder(int length)
{
    // textPlaceholder(60), for example, gives CAST(CAST(? AS BLOB SUB_TYPE TEXT CHARACTER SET
    // OCTETS) AS VARCHAR(60) CHARACTER SET NONE).
    return QStringLiteral("CAST(CAST(? AS BLOB SUB_TYPE TEXT CHARACTER SET OCTETS) AS VARCHAR(%1) "
                          "CHARACTER SET NONE)")
            .arg(length);
}

QVariant nullableInt(const QVariant &value)
{
    // A null reference binds as SQL NULL; any other value is converted with toInt(), so a
    // non-numeric value becomes 0.
    if (value.isNull())
        return QVariant();
    return value.toInt();
}
} // namespace

TransferDbBuilder::TransferDbBuilder(const QString &server, const QString &path,
                                     const QString &user, const QString &password)
    : m_server(server)
    , m_path(path)
    , m_user(user)
    , m_password(password)
{
    // Each builder gets its own Qt connection name (transferdb-1, transferdb-2, and so on), so two
    // builders never share or remove each other's connection.
    static QAtomicInteger<int> counter;
    m_connectionName = QStringLiteral("transferdb-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

TransferDbBuilder::~TransferDbBuilder()
{
    close();
}

bool TransferDbBuilder::runIsql(const QByteArray &script)
{
    // Looks for isql-fb first and then for plain isql on PATH.
    QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        isql = QStandardPaths::findExecutable(QStringLiteral("isql"));
    if (isql.isEmpty()) {
        m_error = QStringLiteral("isql-fb not found");
        return false;
    }
    // The script (with the password) goes through a file only this user may read, never onto
    // the command line. isql reads its standard input through a line editor that drops bytes
    // that are not characters of the locale: Windows-1251 text would not arrive whole.
    QTemporaryFile file;
    if (!file.open() || file.write(script) != script.size() || !file.flush()) {
        m_error = file.errorString();
        return false;
    }
    QProcess process;
    // ISC_USER and ISC_PASSWORD are removed, so isql logs in only with the credentials written
    // into the script.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    process.setProcessEnvironment(env);
    // With standard input at the null device, isql cannot sit waiting for typed input; all
    // statements come from the -i file.
    process.setStandardInputFile(QProcess::nullDevice());
    // -q keeps isql quiet, -b stops it at the first failing statement with a non-zero exit code,
    // and -ch NONE sets the connection character set to NONE, so the script's bytes are not
    // converted.
    process.start(isql,
                  {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                   QStringLiteral("NONE"), QStringLiteral("-i"), file.fileName()});
    if (!process.waitForStarted(10000)) {
        m_error = process.errorString();
        return false;
    }
    // Gives a stuck isql sixty seconds, then kills it and waits up to five more seconds for it to
    // end.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        m_error = QStringLiteral("isql-fb did not finish");
        return false;
    }
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // isql's own message on stderr becomes the error; when stderr is empty, the exit code is
        // reported instead.
        m_error = QString::fromLocal8Bit(errors).trimmed();
        if (m_error.isEmpty())
            m_error = QStringLiteral("isql-fb exit code %1").arg(process.exitCode());
        return false;
    }
    return true;
}

QString TransferDbBuilder::target() const
{
    // With a server the target is host:path, for example db1:/data/t.fdb; without one it is the
    // bare file path, for embedded access.
    return m_server.isEmpty() ? m_path : m_server + QLatin1Char(':') + m_path;
}

bool TransferDbBuilder::runScript(const QByteArray &statements)
{
    const QString connect = QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\n")
                                    .arg(quoted(target()), quoted(m_user), quoted(m_password));
    // The CONNECT line is encoded as UTF-8, but the caller's statements are appended byte for
    // byte, and the trailing COMMIT keeps their effects.
    return runIsql(connect.toUtf8() + statements + QByteArrayLiteral("\nCOMMIT;\n"));
}

bool TransferDbBuilder::create()
{
    // Only an embedded path can be checked here; with a server, the path names a file on the
    // server's machine.
    if (m_server.isEmpty() && QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("database file exists: %1").arg(m_path);
        return false;
    }
    const QString create = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 "
                                          "DEFAULT CHARACTER SET NONE;\n")
                                   .arg(quoted(target()), quoted(m_user), quoted(m_password));
    // The schema ends with its own COMMIT, so the tables exist before open() attaches through the
    // driver.
    if (!runIsql(create.toUtf8() + QByteArray(schema)))
        return false;
    return open();
}

bool TransferDbBuilder::open()
{
    // A connection already registered under this name is dropped first, so open() can be called
    // again.
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_connectionName);
    db.setHostName(m_server);
    db.setDatabaseName(m_path);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=Latin1"));
    // When opening fails, the connection stays registered but closed, so isOpen() is false; the
    // next close() or open() removes it.
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

void TransferDbBuilder::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TransferDbBuilder::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName)
            && QSqlDatabase::database(m_connectionName, false).isOpen();
}

bool TransferDbBuilder::execBound(const QString &statement, const QVariantList &values)
{
    if (!isOpen()) {
        m_error = QStringLiteral("database not open");
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.prepare(statement)) {
        m_error = query.lastError().text();
        return false;
    }
    // Values are bound by position, so their order must follow the ? marks in the statement.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return false;
    }
    return true;
}

bool TransferDbBuilder::exec(const QString &statement)
{
    return execBound(statement, {});
}

bool TransferDbBuilder::addCurrency(int id, const QString &shortName)
{
    return execBound(
            QStringLiteral("INSERT INTO CURRENCY (CURRENCY_ID, CURRENCY_SNAME) VALUES (?, ")
                    + textPlaceholder(10) + QLatin1Char(')'),
            {id, storedText(shortName)});
}

bool TransferDbBuilder::addCountry(int id, const QString &name)
{
    return execBound(QStringLiteral("INSERT INTO COUNTRY (ID, COUNTRY_NAME) VALUES (?, ")
                             + textPlaceholder(100) + QLatin1Char(')'),
                     {id, storedText(name)});
}

bool TransferDbBuilder::addRegion(int id, const QVariant &countryId)
{
    return execBound(QStringLiteral("INSERT INTO REGION (REGION_ID, COUNTRY_ID) VALUES (?, ?)"),
                     {id, nullableInt(countryId)});
}

bool TransferDbBuilder::addBank(int id, const QVariant &regionId)
{
    return execBound(QStringLiteral("INSERT INTO BANK (BANK_ID, REGION_ID) VALUES (?, ?)"),
                     {id, nullableInt(regionId)});
}

bool TransferDbBuilder::addUser(int id, const QString &name)
{
    return execBound(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (?, ")
                             + textPlaceholder(100) + QLatin1Char(')'),
                     {id, storedText(name)});
}

bool TransferDbBuilder::addTransfer(const Transfer &t)
{
    // The statement is built once. Its 17 markers are seven plain values, six 60-byte name
    // columns, the 30-byte control column and three plain values, in the same order as the value
    // list below.
    static const QString statement = []() -> QString {
        const QString name = textPlaceholder(60);
        return QStringLiteral("INSERT INTO TRANSFER (TRANSFER_ID, TRANSFER_STATUS, CASHIER, "
                              "AMOUNT, COMMISSUM, TRANSFER_TYPE, CURRENCY_ID, SENDER_FIRSTNAME, "
                              "SENDER_MIDDLENAME, SENDER_LASTNAME, RECEIVER_FIRSTNAME, "
                              "RECEIVER_MIDDLENAME, RECEIVER_LASTNAME, ALTER_CONTROL, "
                              "TRANSFER_DATE, BANKFROM, BANKTO) VALUES (?, ?, ?, ?, ?, ?, ?, ")
                + name + QStringLiteral(", ") + name + QStringLiteral(", ") + name
                + QStringLiteral(", ") + name + QStringLiteral(", ") + name + QStringLiteral(", ")
                + name + QStringLiteral(", ") + textPlaceholder(30) + QStringLiteral(", ?, ?, ?)");
    }();
    return execBound(statement,
                     {t.id, t.status, t.cashier, t.amount, t.commission, t.type, t.currencyId,
                      storedText(t.senderFirstName), storedText(t.senderMiddleName),
                      storedText(t.senderLastName), storedText(t.receiverFirstName),
                      storedText(t.receiverMiddleName), storedText(t.receiverLastName),
                      storedText(t.alterControl), t.date, t.bankFrom, t.bankTo});
}

bool TransferDbBuilder::addTransfers(const QList<Transfer> &transfers)
{
    if (!isOpen()) {
        m_error = QStringLiteral("database not open");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // All transfers share one transaction; an empty list just opens it and commits nothing.
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    for (const Transfer &t : transfers) {
        if (!addTransfer(t)) {
            // The error from the failed insert stays in m_error, and nothing from the batch is
            // committed.
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

bool TransferDbBuilder::setTransferStatus(int id, int status)
{
    // The values are bound status first, then id, matching the order of the markers. An id that
    // matches no row updates nothing and still counts as success.
    return execBound(
            QStringLiteral("UPDATE TRANSFER SET TRANSFER_STATUS = ? WHERE TRANSFER_ID = ?"),
            {status, id});
}

int TransferDbBuilder::maxTransferId()
{
    if (!isOpen()) {
        m_error = QStringLiteral("database not open");
        return -1;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(QStringLiteral("SELECT MAX(TRANSFER_ID) FROM TRANSFER")) || !query.next()) {
        m_error = query.lastError().text();
        return -1;
    }
    // MAX over an empty table is NULL, and toInt() of NULL is 0, so an empty database reports 0
    // and the next id is 1.
    return query.value(0).toInt();
}

bool TransferDbBuilder::addSampleReferenceData()
{
    // The && chain stops at the first failure, leaving that call's error. Region n refers to
    // country n, and bank n refers to region n.
    return addCurrency(1, QStringLiteral("RUB")) && addCurrency(2, QStringLiteral("USD"))
            && addCountry(1, QStringLiteral("РОССИЯ")) && addCountry(2, QStringLiteral("КИРГИЗИЯ"))
            && addCountry(3, QStringLiteral("ТАДЖИКИСТАН"))
            && addCountry(4, QStringLiteral("УЗБЕКИСТАН")) && addRegion(1, 1) && addRegion(2, 2)
            && addRegion(3, 3) && addRegion(4, 4) && addBank(1, 1) && addBank(2, 2) && addBank(3, 3)
            && addBank(4, 4) && addUser(1, QStringLiteral("Смирнова Е.А."))
            && addUser(2, QStringLiteral("Кузнецов Д.В."));
}

TransferDbBuilder::Transfer TransferDbBuilder::sampleTransfer(int id)
{
    static const char *const firstNames[] = {"Иван", "Пётр", "Алексей", "Бахтияр", "Нурлан"};
    static const char *const middleNames[]
            = {"Иванович", "Петрович", "Сергеевич", "Рустамович", "Асанович"};
    static const char *const lastNames[] = {"Иванов", "Петров", "Сидоров", "Каримов", "Асанов"};
    const int n = 5;
    Transfer t;
    t.id = id;
    t.cashier = 1 + id % 2;
    // Whole roubles and kopecks, some of which a double cannot hold exactly.
    t.amount = (1000 + (id * 37) % 49000) + ((id * 29) % 100) / 100.0;
    t.commission = qRound64(t.amount) / 100;
    t.type = (id % 7 == 0) ? 100 : 0;
    t.currencyId = 1;
    t.senderFirstName = QString::fromUtf8(firstNames[id % n]);
    t.senderMiddleName = QString::fromUtf8(middleNames[id % n]);
    t.senderLastName = QString::fromUtf8(lastNames[id % n]);
    // The receiver index is two places ahead of the sender's modulo 5, so sender and receiver are
    // never the same name.
    t.receiverFirstName = QString::fromUtf8(firstNames[(id + 2) % n]);
    t.receiverMiddleName = QString::fromUtf8(middleNames[(id + 2) % n]);
    t.receiverLastName = QString::fromUtf8(lastNames[(id + 2) % n]);
    // Zero-padded to ten digits: id 1 gives 100007919, written as 0100007919.
    t.alterControl = QStringLiteral("%1").arg(100000000 + id * 7919, 10, 10, QLatin1Char('0'));
    t.date = daysSince1899(QDate::currentDate());
    t.bankFrom = 1;
    // bankTo cycles through 2, 3 and 4, so it never equals bankFrom (1).
    t.bankTo = 2 + id % 3;
    return t;
}

int TransferDbBuilder::daysSince1899(const QDate &date)
{
    // 30 December 1899 is day 0, so 1 January 1900 is day 2.
    return static_cast<int>(QDate(1899, 12, 30).daysTo(date));
}
