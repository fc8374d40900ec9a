#include "providers/transferreader.h"

#include "base/resources.h"
#include "base/uniqueclock.h"
#include "providers/amount.h"
#include "providers/transferstatements.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QThread>
#include <QVariantMap>

#include <limits>

namespace {
QString nextConnectionName()
{
    return QStringLiteral("MAIN%1").arg(UniqueClock::nextMSecsSinceEpoch());
}

QString detailResource()
{
    QFile file(QStringLiteral(":/sql_request_1.sql"));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll());
    qCritical() << "Файл-запроса №1 не смог быть открыт";
    return QString();
}

// texts: the ten text columns when they came apart from the others; the last column then
// follows the fifth.
Transfer transferOf(const QSqlQuery &query, const QList<QVariant> &texts = {})
{
    const auto text = [&](int column) {
        return TransferReader::decode(texts.isEmpty()
                                              ? query.value(column)
                                              : texts.at(column - TransferStatements::firstText));
    };
    const int dateColumn
            = texts.isEmpty() ? TransferStatements::columnCount - 1 : TransferStatements::firstText;
    Transfer t;
    t.id = query.value(0).toInt();
    // Printed by one rule in every Qt (a NULL is "" in one and "0" in another, 1e7 is "1e+07"):
    // the shortest decimal text, which the register's kopecks are read from too.
    const QVariant amount = query.value(1);
    t.amountNull = amount.isNull();
    t.amount = t.amountNull ? 0.0 : amount.toDouble();
    t.amountText = Amount::decimalText(t.amount);
    // No commission is none to pay.
    const QVariant commission = query.value(2);
    t.commission = commission.isNull() ? 0.0 : commission.toDouble();
    t.commissionText = Amount::decimalText(t.commission);
    t.type = query.value(3).toInt();
    t.currency = text(5);
    t.countryFrom = text(6);
    t.senderFirstName = text(7);
    t.senderMiddleName = text(8);
    t.senderLastName = text(9);
    t.countryTo = text(10);
    t.receiverFirstName = text(11);
    t.receiverMiddleName = text(12);
    t.receiverLastName = text(13);
    t.alterControl = text(14);
    t.date = query.value(dateColumn).toInt();
    return t;
}

bool run(QSqlQuery &query, const QString &statement, const QVariantMap &values)
{
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return false;
    for (auto it = values.begin(); it != values.end(); ++it)
        query.bindValue(it.key(), it.value());
    return query.exec();
}

template<typename T>
TransferReader::Result<T> failure(TransferReader::Failure reason, const QSqlQuery &query)
{
    TransferReader::Result<T> result;
    result.failure = reason;
    result.error = query.lastError().text();
    return result;
}

template<typename T>
TransferReader::Result<T> notFound(const QSqlQuery &query)
{
    // A fetch that failed is no "not found".
    return failure<T>(query.lastError().isValid() ? TransferReader::Failure::QueryFailed
                                                  : TransferReader::Failure::NotFound,
                      query);
}

template<typename T>
TransferReader::Result<T> noConnection()
{
    TransferReader::Result<T> result;
    result.failure = TransferReader::Failure::NoConnection;
    return result;
}
} // namespace

TransferReader::TransferReader(QObject *parent)
    : QObject(parent)
{
    ostrelInitResources();
}

TransferReader::~TransferReader()
{
    QStringList names;
    {
        QMutexLocker lock(&m_mutex);
        names = m_connections.values();
        m_connections.clear();
    }
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TransferReader::connection(const SettingsStore::Values &s)
{
    QThread *thread = QThread::currentThread();
    QString name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_connections.value(thread);
    }

    // An open connection is reused: reopening it would end the statements still running on it.
    // A connection to another database than the settings now name is replaced.
    if (!name.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid() && db.hostName() == s.srvDB && db.databaseName() == s.pathDB
            && db.userName() == s.userDB && db.password() == s.passwordDB) {
            if (db.isOpen() || db.open())
                return db;
            qCritical() << "DB Main not open:" << db.lastError().text();
            qCritical() << "DB Main path:" << s.pathDB;
            return db;
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    name = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    {
        QMutexLocker lock(&m_mutex);
        const bool known = m_connections.contains(thread);
        m_connections.insert(thread, name);
        // A finished thread's connection can be used by no other thread: release it there.
        if (!known)
            connect(
                    thread, &QThread::finished, this, [this, thread] { forgetThread(thread); },
                    Qt::DirectConnection);
    }
    db.setHostName(s.srvDB);
    db.setDatabaseName(s.pathDB);
    db.setUserName(s.userDB);
    db.setPassword(s.passwordDB);
    // The texts are read as bytes, so this option does not touch them. Qt 5's driver decodes
    // the server's own messages (a path in "DB Main not open") with it, as they always read in
    // the log; Qt 6's driver takes every text as UTF-8.
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=Latin1"));
    if (!db.open()) {
        qCritical() << "DB Main not open:" << db.lastError().text();
        qCritical() << "DB Main path:" << s.pathDB;
    }
    return db;
}

void TransferReader::dropConnection()
{
    QString name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_connections.value(QThread::currentThread());
    }
    if (name.isEmpty())
        return;
    QSqlDatabase::database(name, false).close();
}

void TransferReader::forgetThread(QThread *thread)
{
    QString name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_connections.take(thread);
    }
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

TransferReader::Result<Transfer> TransferReader::transfer(const SettingsStore::Values &s,
                                                          qint64 transferId)
{
    const QString resource = detailResource();
    QSqlDatabase db = connection(s);
    if (!db.isOpen())
        return noConnection<Transfer>();
    QSqlQuery query(db);
    // Transfer numbers are 32-bit in the database; a larger one names no transfer.
    if (transferId < std::numeric_limits<qint32>::min()
        || transferId > std::numeric_limits<qint32>::max())
        return notFound<Transfer>(query);
    if (!run(query, TransferStatements::detail(resource),
             {{QStringLiteral(":id"), qint32(transferId)}}))
        return failure<Transfer>(Failure::QueryFailed, query);
    if (!query.next())
        return notFound<Transfer>(query);
    Result<Transfer> result;
    result.value = transferOf(query);
    return result;
}

TransferReader::Result<QList<Transfer>> TransferReader::completedTransfersAfter(
        const SettingsStore::Values &s, int fromId, int cashierId, int limit)
{
    const QString resource = detailResource();
    const QString numbersStatement
            = TransferStatements::completedNumbers(resource, cashierId > 0, limit);
    const QString textsStatement
            = TransferStatements::completedTexts(resource, cashierId > 0, limit);
    QSqlDatabase db = connection(s);
    if (!db.isOpen())
        return noConnection<QList<Transfer>>();
    QVariantMap values {{QStringLiteral(":from"), fromId}};
    if (cashierId > 0)
        values.insert(QStringLiteral(":cashier"), cashierId);
    // Most scans find nothing new: the first number read tells, before a transaction is begun.
    {
        QSqlQuery probe(db);
        if (!run(probe, numbersStatement, values))
            return failure<QList<Transfer>>(Failure::QueryFailed, probe);
        if (!probe.next()) {
            if (probe.lastError().isValid())
                return failure<QList<Transfer>>(Failure::QueryFailed, probe);
            return Result<QList<Transfer>> {QList<Transfer>(), Failure::None, QString()};
        }
    }
    // Both statements read one snapshot, so they see the same transfers.
    QSqlQuery texts(db);
    if (!db.transaction())
        return failure<QList<Transfer>>(Failure::QueryFailed, texts);
    const auto fail = [&db](const QSqlQuery &query) {
        Result<QList<Transfer>> result = failure<QList<Transfer>>(Failure::QueryFailed, query);
        db.rollback();
        return result;
    };
    if (textsStatement.isEmpty() || !run(texts, textsStatement, values) || !texts.next())
        return fail(texts);
    const std::optional<QHash<int, QList<QVariant>>> textsOf
            = TransferStatements::unpackTexts(texts.value(0).toByteArray());
    texts.finish();
    if (!textsOf) {
        qCritical() << "TransferReader::completedTransfersAfter"
                    << "Тексты переводов не разобраны";
        return fail(texts);
    }
    QSqlQuery numbers(db);
    if (!run(numbers, numbersStatement, values))
        return fail(numbers);
    // A fetch that breaks off ends the list early: what was read is in order, the rest comes
    // with the next scan.
    QList<Transfer> transfers;
    while (numbers.next()) {
        const auto found = textsOf->constFind(numbers.value(0).toInt());
        if (found == textsOf->constEnd()) {
            qCritical() << "TransferReader::completedTransfersAfter"
                        << "Тексты перевода не прочитаны:" << numbers.value(0).toInt();
            break; // the rest comes with the next scan, after this one is looked at
        }
        transfers << transferOf(numbers, *found);
    }
    numbers.finish();
    db.commit();
    Result<QList<Transfer>> result;
    result.value = transfers;
    return result;
}

TransferReader::Result<QList<int>> TransferReader::completedAfter(const SettingsStore::Values &s,
                                                                  int fromId, int cashierId)
{
    QSqlDatabase db = connection(s);
    if (!db.isOpen())
        return noConnection<QList<int>>();
    QString statement = QStringLiteral(
            "SELECT transfer_id FROM transfer WHERE transfer_id > :from AND transfer_status = 40");
    QVariantMap values {{QStringLiteral(":from"), fromId}};
    if (cashierId > 0) {
        statement += QStringLiteral(" AND CASHIER = :cashier");
        values.insert(QStringLiteral(":cashier"), cashierId);
    }
    statement += QStringLiteral(" ORDER BY transfer_id");

    QSqlQuery query(db);
    if (!run(query, statement, values))
        return failure<QList<int>>(Failure::QueryFailed, query);
    // A fetch that breaks off ends the list early: what was read is in order, the rest comes
    // with the next scan.
    QList<int> ids;
    while (query.next())
        ids << query.value(0).toInt();
    Result<QList<int>> result;
    result.value = ids;
    return result;
}

TransferReader::Result<int> TransferReader::cashierOf(const SettingsStore::Values &s,
                                                      int transferId)
{
    QSqlDatabase db = connection(s);
    if (!db.isOpen())
        return noConnection<int>();
    const QString statement = QStringLiteral("select cashier from transfer where transfer_id=");
    QSqlQuery query(db);
    if (!run(query, statement + QStringLiteral(":id"), {{QStringLiteral(":id"), transferId}})) {
        qCritical() << "Ошибка получения ИД кассира для записи" << transferId;
        qCritical() << query.lastError().text();
        // The log has always shown the statement with the transfer's number in it.
        qCritical() << statement + QString::number(transferId);
        return failure<int>(Failure::QueryFailed, query);
    }
    if (query.next()) {
        Result<int> result;
        result.value = query.value(0).toInt();
        return result;
    }
    qCritical() << "ID=" << transferId << " cashier" << query.value(0).toInt();
    return notFound<int>(query);
}

TransferReader::Result<QString> TransferReader::userName(const SettingsStore::Values &s, int userId)
{
    QSqlDatabase db = connection(s);
    if (!db.isOpen())
        return noConnection<QString>();
    QSqlQuery query(db);
    if (!run(query,
             QStringLiteral("SELECT CAST(USER_NAME AS BLOB SUB_TYPE BINARY) FROM USERS "
                            "WHERE USER_ID = :id"),
             {{QStringLiteral(":id"), userId}})) {
        qCritical("Error execute query. Error text=%s",
                  query.lastError().text().toLocal8Bit().constData());
        return failure<QString>(Failure::QueryFailed, query);
    }
    if (!query.next())
        return notFound<QString>(query);
    Result<QString> result;
    result.value = decode(query.value(0));
    return result;
}

QString TransferReader::decode(const QVariant &bytes)
{
    if (bytes.isNull())
        return QString();
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(bytes.toByteArray());
}
