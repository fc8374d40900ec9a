#include "providers/qunistreamprovider.h"

#include "base/resources.h"
#include "base/uniqueclock.h"
#include "providers/qprinttaskwriter.h"
#include "providers/taskfolder.h"
#include "providers/unistreamreceipt.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {
QString nextConnectionName()
{
    return QStringLiteral("MAIN%1").arg(UniqueClock::nextMSecsSinceEpoch());
}
} // namespace

QUnistreamProvider::QUnistreamProvider(QObject *parent)
    : QObject(parent)
{
    ostrelInitResources();
    QProvider::registerMetaType();
}

QUnistreamProvider::~QUnistreamProvider()
{
    QStringList names;
    {
        QMutexLocker lock(&m_connectionsMutex);
        names = m_connections.values();
        m_connections.clear();
    }
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
}

QSqlDatabase QUnistreamProvider::ensureConnection()
{
    const SettingsStore::Values s = settings.snapshot();
    QThread *thread = QThread::currentThread();
    QString name;
    {
        QMutexLocker lock(&m_connectionsMutex);
        name = m_connections.value(thread);
    }

    // An open connection is reused: reopening it would end the statements still running on it
    // (the scan's list of transfers). A connection to another database than the settings now
    // name is replaced.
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
        QMutexLocker lock(&m_connectionsMutex);
        const bool known = m_connections.contains(thread);
        m_connections.insert(thread, name);
        // A finished thread's connection can be used by no other thread: release it there.
        if (!known)
            connect(thread, &QThread::finished, this, [this, thread] { forgetThread(thread); },
                    Qt::DirectConnection);
    }
    db.setHostName(s.srvDB);
    db.setDatabaseName(s.pathDB);
    db.setUserName(s.userDB);
    db.setPassword(s.passwordDB);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=Latin1"));
    if (!db.open()) {
        qCritical() << "DB Main not open:" << db.lastError().text();
        qCritical() << "DB Main path:" << s.pathDB;
    }
    return db;
}

void QUnistreamProvider::dropConnection()
{
    QString name;
    {
        QMutexLocker lock(&m_connectionsMutex);
        name = m_connections.value(QThread::currentThread());
    }
    if (name.isEmpty())
        return;
    QSqlDatabase::database(name, false).close();
}

void QUnistreamProvider::forgetThread(QThread *thread)
{
    QString name;
    {
        QMutexLocker lock(&m_connectionsMutex);
        name = m_connections.take(thread);
    }
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

void QUnistreamProvider::scan()
{
    qDebug() << "void QUnistreamProvider::scan()";
    QSqlDatabase db = ensureConnection();
    if (!db.isOpen())
        return;

    const SettingsStore::Values s = settings.snapshot();
    const int userId = s.userId;
    QString cashierCondition;
    if (userId > 0)
        cashierCondition = QStringLiteral(" AND CASHIER=%1 ").arg(userId);

    emitCashierName(userId);

    QSqlQuery query(db);
    const bool listed = query.exec(
        QStringLiteral("SELECT transfer_id FROM transfer WHERE transfer_id>%1 AND "
                       "transfer_status=40 %2 ORDER BY transfer_id")
            .arg(QString::number(s.startSlipNum), cashierCondition));
    bool failed = !listed;
    int count = 0;
    while (listed && query.next()) {
        const int transferId = query.value(0).toInt();
        // A transfer that cannot be read stops the scan: reporting a later one would move the
        // resume point past it for good. The next scan starts with it again.
        if (!storeTransfer(transferId)) {
            qCritical() << "void QUnistreamProvider::scan()"
                        << "Перевод не прочитан, повтор при следующем опросе:" << transferId;
            failed = true;
            break;
        }
        ++count;
        if (count % 10 == 0)
            emit sigNewTransaction();
    }
    query = QSqlQuery();
    emit sigNewTransaction();
    qDebug() << "void QUnistreamProvider::scan()"
             << "Done";
    if (failed)
        dropConnection();
}

bool QUnistreamProvider::storeTransfer(int transferId)
{
    const QProvider::transactionInfo record = buildSaleCheck(static_cast<quint64>(transferId),
                                                             true);
    if (record.command.isEmpty())
        return false;
    emit sigStoreNewTransaction(QVariant::fromValue(record));
    return true;
}

int QUnistreamProvider::getCashierId(int transferId)
{
    QSqlDatabase db = ensureConnection();
    if (!db.isOpen())
        return 0;
    const QString statement = QStringLiteral("select cashier from transfer where transfer_id=%1")
                                  .arg(transferId);
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        qCritical() << "Ошибка получения ИД кассира для записи" << transferId;
        qCritical() << query.lastError().text();
        qCritical() << statement;
        return 0;
    }
    if (query.first() && query.isValid())
        return query.value(0).toInt();
    qCritical() << "ID=" << transferId << " cashier" << query.value(0).toInt();
    return 0;
}

void QUnistreamProvider::emitCashierName(int userId)
{
    if (userId == 0) {
        emit sigCashierName(QStringLiteral("Любой кассир"));
        return;
    }
    QSqlDatabase db = ensureConnection();
    if (!db.isOpen())
        return;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT USER_NAME FROM USERS WHERE USER_ID=%1").arg(userId))) {
        qCritical("Error execute query. Error text=%s",
                  query.lastError().text().toLocal8Bit().constData());
        return;
    }
    // Stored in Windows-1251 like every other text of the operator program.
    if (query.first() && query.isValid())
        emit sigCashierName(QProvider::fromWin1251(query.value(0).toString()));
}

bool QUnistreamProvider::readDetail(quint64 tr_id, Transfer &t, QString *error)
{
    QString statement;
    QFile file(QStringLiteral(":/sql_request_1.sql"));
    if (file.open(QIODevice::ReadOnly))
        statement = QString::fromUtf8(file.readAll()).arg(tr_id);
    else
        qCritical() << "Файл-запроса №1 не смог быть открыт";

    QSqlDatabase db = ensureConnection();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.first() || !query.isValid()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // The texts travel as Latin-1 characters holding the stored Windows-1251 bytes.
    const auto text = [&query](int column) {
        return QProvider::fromWin1251(query.value(column).toString());
    };
    t.id = query.value(0).toInt();
    t.amount = query.value(1).toDouble();
    t.amountText = query.value(1).toString();
    t.commission = query.value(2).toDouble();
    t.commissionText = query.value(2).toString();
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
    t.date = query.value(15).toInt();
    return true;
}

std::optional<Transfer> QUnistreamProvider::receiptTransfer(quint64 tr_id)
{
    Transfer t;
    QString error;
    if (readDetail(tr_id, t, &error))
        return t;
    if (!error.isNull())
        qDebug() << error;
    return std::nullopt;
}

QProvider::transactionInfo QUnistreamProvider::buildSaleCheck(quint64 tr_id, bool isFiskal)
{
    const std::optional<Transfer> t = receiptTransfer(tr_id);
    if (!t)
        return QProvider::transactionInfo();
    return UnistreamReceipt::sale(*t, settings.snapshot(), isFiskal);
}

QProvider::transactionInfo QUnistreamProvider::buildReturnCheck(quint64 tr_id)
{
    const std::optional<Transfer> t = receiptTransfer(tr_id);
    if (!t)
        return QProvider::transactionInfo();
    return UnistreamReceipt::returnSale(*t, settings.snapshot());
}

QString QUnistreamProvider::taskFolder(const SettingsStore::Values &s, quint64 tr_id)
{
    // The cashier is asked for only when the tasks are split by cashier.
    const int cashierId = s.splitKassir ? getCashierId(static_cast<int>(tr_id)) : 0;
    return TaskFolder::forTask(s.path, s.splitKassir, cashierId);
}

bool QUnistreamProvider::printSaleCheck(quint64 tr_id, bool isFiskal, bool isReturn,
                                        QString fName)
{
    Q_UNUSED(isReturn)
    const SettingsStore::Values s = settings.snapshot();
    const QString folder = taskFolder(s, tr_id);
    const std::optional<Transfer> t = receiptTransfer(tr_id);
    // No receipt without its transfer: an empty task would be taken for a printed one.
    if (!t) {
        dropConnection();
        return false;
    }
    if (!QPrintTaskWriter::write(folder, fName, UnistreamReceipt::sale(*t, s, isFiskal).command))
        return false;
    qDebug() << "void QUnistreamProvider::printSaleCheck(quint64, bool, bool, QString)"
             << "Задание выгружено в файл" << folder + QLatin1Char('/') + fName;
    return true;
}

bool QUnistreamProvider::printReturnSaleCheck(quint64 tr_id, bool isFiskal, QString fName)
{
    Q_UNUSED(isFiskal)
    const SettingsStore::Values s = settings.snapshot();
    const QString folder = taskFolder(s, tr_id);
    const std::optional<Transfer> t = receiptTransfer(tr_id);
    if (!t) {
        dropConnection();
        return false;
    }
    return QPrintTaskWriter::write(folder, fName, UnistreamReceipt::returnSale(*t, s).command);
}

bool QUnistreamProvider::printSlipSaleCheck(quint64 tr_id, QString fMark, QString fNum,
                                            QString fName)
{
    qDebug() << "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)";
    const SettingsStore::Values s = settings.snapshot();
    const QString folder = taskFolder(s, tr_id);
    Transfer t;
    bool written = false;
    // A slip that cannot be made is not worth a line of its own in the log.
    if (!readDetail(tr_id, t, nullptr))
        dropConnection();
    else
        written = QPrintTaskWriter::write(
                folder, fName,
                QProvider::slipCommand(UnistreamReceipt::slipHtml(t, s, fMark, fNum)));
    qDebug() << "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)"
             << folder + QLatin1Char('/') + fName;
    return written;
}
