#include "journal/qunistreamdb.h"

#include "journal/answerfile.h"
#include "providers/qcontactprovider.h"
#include "providers/qprinttaskwriter.h"
#include "providers/qprovider.h"
#include "providers/qunistreamprovider.h"
#include "base/uniqueclock.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {
const char *const tableStatement
    = "CREATE TABLE IF NOT EXISTS transactions(id       INTEGER PRIMARY KEY AUTOINCREMENT,"
      "datetime DATETIME DEFAULT CURRENT_TIMESTAMP NOT NULL,tr_id  integer,command text,"
      "summa   real,fio_from_to   text,provider   text,operation   text,is_printed   boolean,"
      "alter_control  text,fiskal_check_fname text,fiskal_mark text,fiskal_doc_id text);";

const QLatin1String unistreamName("Unistream");
const QLatin1String contactName("Contact");

// Unique "LOCAL%1" names: two threads may register a connection in the same millisecond, and
// a reused name would silently replace the other thread's connection.
QString newConnectionName()
{
    return QStringLiteral("LOCAL%1").arg(UniqueClock::nextMSecsSinceEpoch());
}
} // namespace

QUnistreamDB::QUnistreamDB(QObject *parent)
    : QThread(parent)
{
    openLocalDB();
    QProvider::registerMetaType();

    unistream = new QUnistreamProvider(nullptr);
    connect(unistream, &QUnistreamProvider::sigStoreNewTransaction, this,
            &QUnistreamDB::slotStoreTransactionOnDB);
    connect(unistream, &QUnistreamProvider::sigNewTransaction, this,
            &QUnistreamDB::sigNewTransaction);
    connect(unistream, &QUnistreamProvider::sigCashierName, this, &QUnistreamDB::sigCashierName);

    contact = new QContactProvider(nullptr);
    // The Contact source deletes its file right after the signal: the row must be committed
    // by then, or a crash in between loses the operation. So the intake runs at once, on the
    // scanning thread and its own journal connection.
    connect(contact, &QContactProvider::sigStoreNewTransaction, this,
            &QUnistreamDB::slotStoreTransactionOnDB, Qt::DirectConnection);
}

QUnistreamDB::~QUnistreamDB()
{
    if (isRunning() && !stop(10000)) {
        qCritical() << "QUnistreamDB::~QUnistreamDB()"
                    << "Рабочий поток не остановился, принудительная остановка";
        terminate();
        wait();
    }
    const QString name = localDb.connectionName();
    localDb = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

QString QUnistreamDB::journalFolder()
{
    return QDir::homePath() + QStringLiteral("/Zovar");
}

QString QUnistreamDB::journalFile()
{
    return QStringLiteral("%1/%2").arg(journalFolder(), QStringLiteral("db_local.sqlite"));
}

QSqlDatabase &QUnistreamDB::connection()
{
    return QThread::currentThread() == this ? m_workerDb : localDb;
}

void QUnistreamDB::openLocalDB()
{
    QSqlDatabase &db = connection();
    if (db.isOpen())
        return;
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), newConnectionName());
    QDir().mkpath(journalFolder());
    db.setDatabaseName(journalFile());
    // The worker and the window write the same file: wait for the other's lock, don't fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (db.open()) {
        // A committed row must survive a crash or a power cut, and the file must never be
        // damaged by one.
        QSqlQuery wal(db);
        wal.prepare(QStringLiteral("PRAGMA journal_mode = WAL"));
        wal.exec();
        QSqlQuery sync(db);
        sync.prepare(QStringLiteral("PRAGMA synchronous = FULL"));
        sync.exec();
        createTable();
        return;
    }
    emit sigErrorMessage(QStringLiteral("Не могу подключиться к локальной базе чеков! Проверьте доступ."));
    qCritical() << "Не могу подключиться к локальной базе данных чеков!";
}

void QUnistreamDB::createTable()
{
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return;
    qDebug() << "Create table";
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(tableStatement))) {
        qCritical() << "Не могу создать таблицу в локальной базе данных!" << q.lastError().text();
        return;
    }
    if (!db.tables(QSql::AllTables).isEmpty()) {
        QSqlQuery exists(db);
        exists.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='index' AND name='trans_id_desc'"));
        if (exists.exec() && !exists.next()) {
            QSqlQuery index(db);
            if (!index.exec(QStringLiteral("CREATE INDEX trans_id_desc on transactions (id DESC);")))
                qCritical() << "Не могу создать таблицу в локальной базе данных!"
                            << index.lastError().text();
        }
    }
    // Two lookups that must not read the whole journal: rows awaiting an answer, and whether
    // a transfer has been taken already.
    const QStringList extra = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS trans_awaiting_answer ON transactions "
                       "(fiskal_check_fname) WHERE fiskal_check_fname <> ''"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS trans_provider_tr_id ON transactions "
                       "(tr_id, provider)")};
    for (const QString &statement : extra) {
        QSqlQuery index(db);
        if (!index.exec(statement))
            qCritical() << "Не могу создать таблицу в локальной базе данных!"
                        << index.lastError().text();
    }
}

void QUnistreamDB::setFiskalCheckFName(int id, QString fn)
{
    qDebug() << "void QUnistreamDB::setFiskalCheckFName(int, QString)"
             << "Id" << id;
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE transactions SET fiskal_check_fname=:fn where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    q.bindValue(QStringLiteral(":fn"), fn);
    if (!q.exec())
        qCritical() << "void QUnistreamDB::setFiskalCheckFName(int, QString)"
                    << q.lastError().text();
}

QString QUnistreamDB::fiskalValue(int id, const QString &column, const char *signature)
{
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return QString();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM transactions WHERE id=:id").arg(column));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec()) {
        qCritical() << signature << "Ошибка БД";
        qCritical() << q.lastError().text();
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

QString QUnistreamDB::getFiskalMark(int id)
{
    return fiskalValue(id, QStringLiteral("fiskal_mark"), "QString QUnistreamDB::getFiskalMark(int)");
}

QString QUnistreamDB::getFiskalDocId(int id)
{
    return fiskalValue(id, QStringLiteral("fiskal_doc_id"),
                       "QString QUnistreamDB::getFiskalDocId(int)");
}

QString QUnistreamDB::getCommand(int id)
{
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return QString();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT command FROM transactions WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

void QUnistreamDB::slotMarkCheckAsPrinted(int id, bool isPrinted)
{
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE transactions SET is_printed=:prn where id=:id"));
    q.bindValue(QStringLiteral(":prn"), isPrinted ? 1 : 0);
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec())
        qCritical() << "Не могу отметить чек как проведенный!" << q.lastError().text();
    emit sigNewTransaction();
}

int QUnistreamDB::getTransactionCount()
{
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return 0;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(tr_id) from transactions"))) {
        emit sigErrorMessage(QStringLiteral("Не могу получить количество транзакций в БД"));
        return 0;
    }
    if (!q.next())
        return 0;
    const int count = q.value(0).toInt();
    emit sigErrorMessage(QStringLiteral("СКАН: %1 транзакций в БД").arg(count));
    return count;
}

QStringList QUnistreamDB::getCheckFileNames()
{
    QStringList names;
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return names;
    // Only the rows that await an answer; the partial index keeps this cheap on a big journal.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT fiskal_check_fname FROM transactions "
                               "WHERE fiskal_check_fname <> '' ORDER BY id")))
        return names;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void QUnistreamDB::slotClearDB()
{
    openLocalDB();
    QSqlDatabase &db = connection();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DROP TABLE IF EXISTS transactions;"));
    q.exec();
    createTable();
}

bool QUnistreamDB::isUnistreamTaken(quint64 trId)
{
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("SELECT id FROM transactions WHERE tr_id=:tr AND provider=:p LIMIT 1"));
    q.bindValue(QStringLiteral(":tr"), static_cast<qint64>(trId));
    q.bindValue(QStringLiteral(":p"), QString(unistreamName));
    return q.exec() && q.next();
}

void QUnistreamDB::slotStoreTransactionOnDB(QVariant data)
{
    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)";
    QProvider::transactionInfo info;
    if (data.canConvert<QProvider::transactionInfo>())
        info = data.value<QProvider::transactionInfo>();

    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return;

    const bool isUnistream = info.provider == unistreamName;
    // A transfer the journal already holds is not taken twice: a second row would mean a
    // second fiscal receipt for one transfer.
    if (isUnistream && isUnistreamTaken(info.tr_id)) {
        qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
                 << "Перевод уже есть в журнале, tr_id=" << info.tr_id;
        settings.readSettings();
        if (settings.getStartSlipNum() < static_cast<qint64>(info.tr_id))
            settings.setStartSlipNum(static_cast<qint64>(info.tr_id));
        return;
    }

    // The date column may not be NULL: an operation with an unreadable date is kept under
    // the day it was taken rather than lost.
    QDate day = info.datetime.date();
    if (!day.isValid()) {
        day = QDate::currentDate();
        qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
                 << "Дата операции не распознана, записана текущая дата" << info.alter_control;
    }

    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO transactions (tr_id, datetime, command, summa, fio_from_to, provider, "
        "operation, alter_control) VALUES (:_trid, :_datetime, :_cmd, :_summa, :_fio_from_to, "
        ":_provider, :_operation, :_alter_control)"));
    q.bindValue(QStringLiteral(":_trid"), static_cast<qint64>(info.tr_id));
    q.bindValue(QStringLiteral(":_datetime"), day.toString(QStringLiteral("yyyy-MM-dd")));
    q.bindValue(QStringLiteral(":_cmd"), info.command);
    q.bindValue(QStringLiteral(":_summa"), info.summa);
    q.bindValue(QStringLiteral(":_fio_from_to"), info.fio_from_to);
    q.bindValue(QStringLiteral(":_alter_control"), info.alter_control);
    q.bindValue(QStringLiteral(":_provider"), info.provider);
    q.bindValue(QStringLiteral(":_operation"), info.operation);
    if (!q.exec()) {
        qCritical() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
                    << q.lastError().text();
        return;
    }

    if (isUnistream) {
        settings.readSettings();
        settings.setStartSlipNum(static_cast<qint64>(info.tr_id));
    }

    const int id = q.lastInsertId().toInt();
    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
             << "Last InsertID=" << id;
    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
             << "Emit sigNewTransactionPrint";
    emit sigNewTransactionPrint(id);
}

void QUnistreamDB::reportNotSent(qulonglong tr_id)
{
    emit sigErrorMessage(QStringLiteral("Чек по переводу %1 не отправлен на печать!").arg(tr_id));
}

void QUnistreamDB::printSaleCheck(qulonglong id, qulonglong tr_id, bool isFiskal, QString provider)
{
    qDebug() << "void QUnistreamDB::printSaleCheck(quint64, quint64, bool, QString)"
             << "id=" << id << " tr_id=" << tr_id;
    const QString fName = QPrintTaskWriter::makeFileName();
    bool written = false;
    if (provider.compare(unistreamName, Qt::CaseInsensitive) == 0)
        written = unistream->printSaleCheck(tr_id, isFiskal, false, fName);
    if (provider.compare(contactName, Qt::CaseInsensitive) == 0)
        written = contact->printSaleCheck(getCommand(int(id)), isFiskal, false, fName) || written;
    if (!written) {
        reportNotSent(tr_id);
        return;
    }
    if (isFiskal) {
        setFiskalCheckFName(int(id), fName);
        slotMarkCheckAsPrinted(int(id), true);
    }
}

void QUnistreamDB::printReturnSaleCheck(qulonglong id, qulonglong tr_id, bool isFiskal,
                                        QString provider)
{
    const QString fName = QPrintTaskWriter::makeFileName();
    bool written = false;
    if (provider.compare(unistreamName, Qt::CaseInsensitive) == 0)
        written = unistream->printReturnSaleCheck(tr_id, isFiskal, fName);
    if (provider.compare(contactName, Qt::CaseInsensitive) == 0)
        written = contact->printSaleCheck(getCommand(int(id)), isFiskal, true, fName) || written;
    if (!written) {
        reportNotSent(tr_id);
        return;
    }
    if (isFiskal) {
        setFiskalCheckFName(int(id), fName);
        slotMarkCheckAsPrinted(int(id), false);
    }
}

void QUnistreamDB::printSlipSaleCheck(qulonglong id, qulonglong tr_id, QString provider)
{
    qDebug() << "void QUnistreamDB::printSlipSaleCheck(quint64, quint64, QString)";
    const QString fName = QPrintTaskWriter::makeFileName();
    bool written = false;
    if (provider.compare(unistreamName, Qt::CaseInsensitive) == 0) {
        const QString fNum = getFiskalDocId(int(id));
        const QString fMark = getFiskalMark(int(id));
        written = unistream->printSlipSaleCheck(tr_id, fMark, fNum, fName);
    }
    if (provider.compare(contactName, Qt::CaseInsensitive) == 0) {
        const QString fNum = getFiskalDocId(int(id));
        const QString fMark = getFiskalMark(int(id));
        written = contact->printSlipSaleCheck(getCommand(int(id)), fMark, fNum, fName) || written;
    }
    if (!written)
        reportNotSent(tr_id);
}

void QUnistreamDB::scanAnswers()
{
    qDebug() << "void QUnistreamDB::scanAnswers()";
    const QStringList names = getCheckFileNames();
    if (names.isEmpty())
        return;
    const QString folder = settings.getPath();
    for (const QString &name : names) {
        const QString path = QStringLiteral("%1/%2.answer").arg(folder, name);
        if (!QFileInfo::exists(path))
            continue;
        parseAnswerFile(folder, name);
        QFile::remove(path);
    }
}

void QUnistreamDB::parseAnswerFile(QString name)
{
    parseAnswerFile(settings.getPath(), name);
}

void QUnistreamDB::parseAnswerFile(const QString &folder, const QString &name)
{
    const QString path = QStringLiteral("%1/%2.answer").arg(folder, name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "void QUnistreamDB::parseAnswerFile(QString)"
                    << " Не смог открыть файл " << path;
        return;
    }
    const AnswerFile::Reading answer = AnswerFile::read(file.readAll());
    file.close();
    for (const AnswerFile::FiskalData &data : answer.records)
        saveFiskalInfoByCheck(name, data.docId, data.mark);
}

void QUnistreamDB::saveFiskalInfoByCheck(QString fName, QString docId, QString mark)
{
    openLocalDB();
    QSqlDatabase &db = connection();
    if (!db.isOpen())
        return;

    // The values come from a file written by another program: they are bound, never spliced
    // into the statement. The row is the one whose task name contains fName.
    int id = 0;
    bool found = false;
    {
        QSqlQuery select(db);
        select.prepare(QStringLiteral(
            "SELECT id FROM transactions WHERE instr(fiskal_check_fname, :fn) > 0"));
        select.bindValue(QStringLiteral(":fn"), fName);
        if (select.exec() && select.next()) {
            id = select.value(0).toInt();
            found = true;
        }
    }

    const QList<QPair<QString, QString>> updates = {
        {QStringLiteral("UPDATE transactions SET fiskal_mark=:v WHERE instr(fiskal_check_fname, :fn) > 0"),
         mark},
        {QStringLiteral("UPDATE transactions SET fiskal_doc_id=:v WHERE instr(fiskal_check_fname, :fn) > 0"),
         docId},
        {QStringLiteral("UPDATE transactions SET fiskal_check_fname=:v WHERE instr(fiskal_check_fname, :fn) > 0"),
         QLatin1String("")}};
    for (const auto &u : updates) {
        QSqlQuery q(db);
        q.prepare(u.first);
        q.bindValue(QStringLiteral(":v"), u.second);
        q.bindValue(QStringLiteral(":fn"), fName);
        if (!q.exec()) {
            qCritical() << "void QUnistreamDB::saveFiskalInfoByCheck(QString, QString, QString)"
                        << q.lastError().text();
            qCritical() << "void QUnistreamDB::saveFiskalInfoByCheck(QString, QString, QString)"
                        << q.executedQuery();
        }
    }
    if (found)
        emit sigDataForNonFiskalCheckCompleted(id);
}

bool QUnistreamDB::stop(int timeoutMs)
{
    requestInterruption();
    exit(); // ends the sleep in progress; later sleeps return at once
    return wait(static_cast<unsigned long>(timeoutMs));
}

void QUnistreamDB::pause(int ms)
{
    if (isInterruptionRequested())
        return;
    // Folder changes that happened while the worker was busy are delivered as soon as the
    // loop runs, so they end this sleep at once.
    QEventLoop loop;
    m_sleep = &loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    m_sleep = nullptr;
}

void QUnistreamDB::run()
{
    // The transfer database is asked no more often than once per full cycle; the folder
    // watcher only shortens the waits for files (Contact operations, answers).
    constexpr qint64 cycleMs = 5000;
    QFileSystemWatcher watcher;
    QString watched;
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, [this] {
        if (m_sleep)
            m_sleep->quit();
    });
    QElapsedTimer sinceDbScan;

    while (!isInterruptionRequested()) {
        const QString folder = settings.getPath();
        if (folder != watched) {
            if (!watched.isEmpty())
                watcher.removePath(watched);
            watched = QDir(folder).exists() && watcher.addPath(folder) ? folder : QString();
        }

        if (!sinceDbScan.isValid() || sinceDbScan.elapsed() >= cycleMs) {
            sinceDbScan.start();
            unistream->scan();
            pause(1000);
            if (isInterruptionRequested())
                break;
        }
        contact->scan();
        pause(1000);
        if (isInterruptionRequested())
            break;
        scanAnswers();
        pause(3000);
    }

    const QString name = m_workerDb.connectionName();
    m_workerDb = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}
