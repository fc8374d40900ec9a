#include "providers/qunistreamprovider.h"

#include "base/resources.h"
#include "base/uniqueclock.h"
#include "providers/qprinttaskwriter.h"
#include "providers/slipbuilder.h"
#include "providers/taskfolder.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

struct QUnistreamProvider::Detail
{
    qint32 id = 0;
    QString idText;
    double amount = 0.0;
    QString amountText;
    double commission = 0.0;
    QString commissionText;
    int type = 0;
    QString currency;
    QString countryFrom;
    QString senderFirstName;
    QString senderMiddleName;
    QString senderLastName;
    QString countryTo;
    QString receiverFirstName;
    QString receiverMiddleName;
    QString receiverLastName;
    QString alterControl;
    int date = 0;
};

namespace {
enum class DetailResult { Found, NoConnection, NotRead };

// Money of one receipt. The texts keep the floating values; fiscal commands carry kopecks
// computed without the representation error of the doubles.
struct Money
{
    double agent = 0.0;
    double total = 0.0;
    qint64 amountKop = 0;
    qint64 commissionKop = 0;
    qint64 agentKop = 0;
};

Money computeMoney(double amount, double commission, double rate, bool withAgent)
{
    Money m;
    m.amountKop = qRound64(amount * 100);
    m.commissionKop = qRound64(commission * 100);
    if (withAgent) {
        m.agent = rate * amount / 100;
        m.agentKop = QProvider::percentOfKopecks(rate, m.amountKop);
    }
    m.total = amount + commission + m.agent;
    return m;
}

QDate baseDate()
{
    return QDate(1899, 12, 30);
}

QStringList splitConditions(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

int tapeWidth(const SettingsStore::Values &s)
{
    return s.wideType ? 55 : 34;
}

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

QString QUnistreamProvider::wrapLine(const QString &text, int width)
{
    return QProvider::wrapLine(text, width);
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

bool QUnistreamProvider::readDetail(quint64 tr_id, Detail &d, QString *error)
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
    d.id = query.value(0).toInt();
    d.idText = query.value(0).toString();
    d.amount = query.value(1).toDouble();
    d.amountText = query.value(1).toString();
    d.commission = query.value(2).toDouble();
    d.commissionText = query.value(2).toString();
    d.type = query.value(3).toInt();
    d.currency = query.value(5).toString();
    d.countryFrom = query.value(6).toString();
    d.senderFirstName = query.value(7).toString();
    d.senderMiddleName = query.value(8).toString();
    d.senderLastName = query.value(9).toString();
    d.countryTo = query.value(10).toString();
    d.receiverFirstName = query.value(11).toString();
    d.receiverMiddleName = query.value(12).toString();
    d.receiverLastName = query.value(13).toString();
    d.alterControl = query.value(14).toString();
    d.date = query.value(15).toInt();
    return true;
}

namespace {
QString fix(const QString &text)
{
    return QProvider::fromWin1251(text);
}

QString initial(const QString &text)
{
    // The first stored byte, taken before the repair.
    return QProvider::fromWin1251(text.left(1));
}

QProvider::transactionInfo recordOf(const QString &command, double summa, const QString &fio,
                                    const QString &alterControl, int date, int type, qint32 id)
{
    QProvider::transactionInfo r;
    r.command = command;
    r.tr_id = static_cast<quint64>(static_cast<qint64>(id));
    r.summa = summa;
    r.fio_from_to = fio;
    r.alter_control = alterControl;
    r.datetime = QDateTime(baseDate().addDays(date), QTime(0, 0));
    r.provider = QStringLiteral("Unistream");
    r.operation = QProvider::transferTypeName(type);
    return r;
}
} // namespace

// The receipt text of a sale or a return, before the conditions.
static QStringList receiptLines(const QString &title, const QString &currency, double agent,
                                double totalValue, const QString &date, const QString &amountText,
                                const QString &commissionText, int type, const QString &country,
                                const QString &sender, const QString &receiver,
                                const QString &region, const QString &control)
{
    return {title,
            QStringLiteral("Дата перевода:"),
            QLatin1Char(' ') + date,
            QStringLiteral("Сумма денежного перевода:"),
            QLatin1Char(' ') + amountText + currency,
            QStringLiteral("Комиссия за перевод:"),
            QLatin1Char(' ') + commissionText + QLatin1Char(' ') + currency,
            QStringLiteral("Комиссия агента:"),
            QLatin1Char(' ') + QProvider::number(agent) + QLatin1Char(' ') + currency,
            QStringLiteral("ИТОГО: ") + QProvider::number(totalValue) + QLatin1Char(' ') + currency,
            QStringLiteral("ОПЕРАЦИЯ:"),
            QLatin1Char(' ') + QProvider::transferTypeName(type),
            QStringLiteral("СТРАНА: ") + country,
            QStringLiteral("Отправитель:"),
            QLatin1Char(' ') + sender,
            QStringLiteral("Получатель:"),
            QLatin1Char(' ') + receiver,
            QStringLiteral("РЕГИОН ПОЛУЧЕНИЯ:"),
            QLatin1Char(' ') + region,
            QStringLiteral("КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:"),
            QLatin1Char(' ') + control,
            QStringLiteral("СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ"),
            QString()};
}

static QString fullName(const QString &last, const QString &first, const QString &middle)
{
    return fix(last) + QLatin1Char(' ') + fix(first) + QLatin1Char(' ') + fix(middle);
}

bool QUnistreamProvider::receiptText(quint64 tr_id, const QString &title, Detail &d,
                                     SettingsStore::Values &s, QStringList &lines)
{
    QString error;
    if (!readDetail(tr_id, d, &error)) {
        if (!error.isNull())
            qDebug() << error;
        return false;
    }
    s = settings.snapshot();
    const Money m = computeMoney(d.amount, d.commission, s.comission, s.printComissionOnFR);
    lines = receiptLines(title + d.idText, fix(d.currency), m.agent, m.total,
                         baseDate().addDays(d.date).toString(QStringLiteral("dd.MM.yyyy")),
                         d.amountText, d.commissionText, d.type, fix(d.countryFrom),
                         fullName(d.senderLastName, d.senderFirstName, d.senderMiddleName),
                         fullName(d.receiverLastName, d.receiverFirstName, d.receiverMiddleName),
                         fix(d.countryTo), fix(d.alterControl));
    lines << splitConditions(s.yslovia);
    return true;
}

QProvider::transactionInfo QUnistreamProvider::buildSaleCheck(quint64 tr_id, bool isFiskal)
{
    Detail d;
    SettingsStore::Values s;
    QStringList lines;
    if (!receiptText(tr_id, QStringLiteral("КАССОВЫЙ ЧЕК № "), d, s, lines))
        return QProvider::transactionInfo();
    const Money m = computeMoney(d.amount, d.commission, s.comission, s.printComissionOnFR);
    const QString block = QProvider::textBlock(lines, tapeWidth(s));
    qDebug() << block;

    QStringList commands{block};
    if (!isFiskal)
        commands << QProvider::feedCommand() << QStringLiteral("cut_check;");

    const QString fio = QStringLiteral("%1 %2 %3 (%7) -> %4 %5 %6 (%8)")
                            .arg(fix(d.senderLastName), initial(d.senderFirstName),
                                 initial(d.senderMiddleName), fix(d.receiverLastName),
                                 initial(d.receiverFirstName), initial(d.receiverMiddleName),
                                 fix(d.countryFrom), fix(d.countryTo));

    if (isFiskal) {
        commands << QStringLiteral("b;0;;")
                 << QProvider::itemCommand(QStringLiteral("Денежный перевод"), m.amountKop, s.nalogNum)
                 << QProvider::itemCommand(QStringLiteral("Комиссия за денежный перевод"), m.commissionKop,
                         s.nalogNum);
        if (s.printComissionOnFR)
            commands << QProvider::itemCommand(QStringLiteral("Комиссия агента"), m.agentKop, s.nalogNum);
        commands << QProvider::totalCommand(m.amountKop + m.commissionKop + m.agentKop, s.nalogNum)
                 << QStringLiteral("cut_check;") << QStringLiteral("d;")
                 << QStringLiteral("get_fiscal_mark;0;");
    }
    return recordOf(commands.join(QLatin1Char('\n')), m.total, fio, d.alterControl, d.date,
                    d.type, d.id);
}

QProvider::transactionInfo QUnistreamProvider::buildReturnCheck(quint64 tr_id)
{
    Detail d;
    SettingsStore::Values s;
    QStringList lines;
    if (!receiptText(tr_id, QStringLiteral("КАССОВЫЙ ЧЕК ВОЗВРАТА № "), d, s, lines))
        return QProvider::transactionInfo();
    const Money m = computeMoney(d.amount, d.commission, s.comission, s.printComissionOnFR);

    const QStringList commands{
        QProvider::textBlock(lines, tapeWidth(s)),
        QStringLiteral("b;1;;"),
        QProvider::itemCommand(QStringLiteral("Денежный перевод"), m.amountKop, s.nalogNum),
        QProvider::itemCommand(QStringLiteral("Комиссия за денежный перевод"), m.commissionKop, s.nalogNum),
        QProvider::itemCommand(QStringLiteral("Комиссия агента"), m.agentKop, s.nalogNum),
        QProvider::totalCommand(m.amountKop + m.commissionKop + m.agentKop, s.nalogNum),
        QProvider::feedCommand(),
        QStringLiteral("cut_check;"),
        QStringLiteral("d;"),
        QStringLiteral("get_fiscal_mark;0;")};

    const QString fio = QStringLiteral("%1 %2 %3 -> %4 %5 %6")
                            .arg(fix(d.senderLastName), initial(d.senderFirstName),
                                 initial(d.senderMiddleName), fix(d.receiverLastName),
                                 initial(d.receiverFirstName), initial(d.receiverMiddleName));
    return recordOf(commands.join(QLatin1Char('\n')), m.total, fio, d.alterControl, d.date,
                    d.type, d.id);
}

QProvider::transactionInfo QUnistreamProvider::buildSlipCheck(quint64 tr_id, QString fMark,
                                                              QString fNum)
{
    Detail d;
    if (!readDetail(tr_id, d, nullptr))
        return QProvider::transactionInfo();
    const SettingsStore::Values s = settings.snapshot();
    // The slip always shows the agent's commission.
    const Money m = computeMoney(d.amount, d.commission, s.comission, true);
    const QString currency = fix(d.currency);

    SlipBuilder slip;
    slip.title(QStringLiteral("<b>КАССОВЫЙ ЧЕК №") + d.idText + QStringLiteral("</b>"));
    slip.row(10, {QStringLiteral("<b>Дата перевода:</b>")});
    slip.row(
            10,
            {QLatin1Char(' ') + baseDate().addDays(d.date).toString(QStringLiteral("dd.MM.yyyy"))});
    slip.row(10, {QStringLiteral("<b>Сумма перевода:</b>")});
    slip.row(10, {QLatin1Char(' ') + d.amountText + currency});
    slip.row(10, {QStringLiteral("<b>Комиссия системы:</b>")});
    slip.row(10, {QLatin1Char(' ') + d.commissionText + QLatin1Char(' ') + currency});
    slip.row(10, {QStringLiteral("<b>Комиссия агента:</b>")});
    slip.row(10, {QLatin1Char(' ') + QProvider::number(m.agent) + QLatin1Char(' ') + currency});
    slip.row(12,
             {QStringLiteral("<b>ИТОГО:</b> ") + QProvider::number(m.total) + QLatin1Char(' ')
              + currency});
    slip.row(10, {QStringLiteral("<b>ОПЕРАЦИЯ:</b>")});
    slip.row(10, {QLatin1Char(' ') + QProvider::transferTypeName(d.type)});
    slip.row(10, {QStringLiteral("<b>СТРАНА:</b> ") + fix(d.countryFrom)});
    slip.row(10, {QStringLiteral("<b>ОТПРАВИТЕЛЬ:</b>")});
    slip.row(
            10,
            {QLatin1Char(' ') + fullName(d.senderLastName, d.senderFirstName, d.senderMiddleName)});
    slip.row(10, {QStringLiteral("<b>ПОЛУЧАТЕЛЬ:</b>")});
    slip.row(10,
             {QLatin1Char(' ')
              + fullName(d.receiverLastName, d.receiverFirstName, d.receiverMiddleName)});
    slip.row(10, {QStringLiteral("<b>РЕГИОН ПОЛУЧЕНИЯ:</b>")});
    slip.row(10, {QLatin1Char(' ') + fix(d.countryTo) + QStringLiteral("</font>")});
    slip.centred(11, {QStringLiteral("<b>КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:</b>")});
    slip.centred(14, {QStringLiteral("<b> ") + fix(d.alterControl) + QStringLiteral("</b>")});
    slip.centred(8, {QStringLiteral("СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ")});
    slip.conditions(s.yslovia);
    slip.fiscalData(s, fMark, fNum);

    const QString fio = QStringLiteral("%1 %2 %3 (%7) -> %4 %5 %6 (%8)")
                            .arg(fix(d.senderLastName), initial(d.senderFirstName),
                                 initial(d.senderMiddleName), fix(d.receiverLastName),
                                 initial(d.receiverFirstName), initial(d.receiverMiddleName),
                                 fix(d.countryFrom), fix(d.countryTo));
    return recordOf(slip.html(), m.total, fio, d.alterControl, d.date, d.type, d.id);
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
    const QProvider::transactionInfo record = buildSaleCheck(tr_id, isFiskal);
    // No receipt without its transfer: an empty task would be taken for a printed one.
    if (record.command.isEmpty()) {
        dropConnection();
        return false;
    }
    if (!QPrintTaskWriter::write(folder, fName, record.command))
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
    const QProvider::transactionInfo record = buildReturnCheck(tr_id);
    if (record.command.isEmpty()) {
        dropConnection();
        return false;
    }
    return QPrintTaskWriter::write(folder, fName, record.command);
}

bool QUnistreamProvider::printSlipSaleCheck(quint64 tr_id, QString fMark, QString fNum,
                                            QString fName)
{
    qDebug() << "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)";
    const SettingsStore::Values s = settings.snapshot();
    const QString folder = taskFolder(s, tr_id);
    const QProvider::transactionInfo record = buildSlipCheck(tr_id, fMark, fNum);
    bool written = false;
    if (record.command.isEmpty())
        dropConnection();
    else
        written = QPrintTaskWriter::write(folder, fName, QProvider::slipCommand(record.command));
    qDebug() << "void QUnistreamProvider::printSlipSaleCheck(quint64, QString, QString, QString)"
             << folder + QLatin1Char('/') + fName;
    return written;
}
