#include "journal/qunistreamdb.h"

#include "journal/answerinbox.h"
#include "journal/journalstore.h"
#include "providers/qcontactprovider.h"
#include "providers/qprinttaskwriter.h"
#include "providers/qprovider.h"
#include "providers/qunistreamprovider.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
const QLatin1String unistreamName("Unistream");
const QLatin1String contactName("Contact");
} // namespace

QUnistreamDB::QUnistreamDB(QObject *parent)
    : QThread(parent)
{
    openLocalDB();
    QProvider::registerMetaType();

    unistream = new QUnistreamProvider(this);
    connect(unistream, &QUnistreamProvider::sigStoreNewTransaction, this,
            &QUnistreamDB::slotStoreTransactionOnDB);
    connect(unistream, &QUnistreamProvider::sigNewTransaction, this,
            &QUnistreamDB::sigNewTransaction);
    connect(unistream, &QUnistreamProvider::sigCashierName, this, &QUnistreamDB::sigCashierName);

    contact = new QContactProvider(this);
    // The Contact source deletes its file right after the signal: the row must be committed
    // by then, or a crash in between loses the operation. So the intake runs at once, on the
    // scanning thread and its own journal connection.
    connect(contact, &QContactProvider::sigStoreNewTransaction, this,
            &QUnistreamDB::slotStoreTransactionOnDB, Qt::DirectConnection);
    connect(contact, &QContactProvider::sigAlert, this, &QUnistreamDB::sigAlert);
}

QUnistreamDB::~QUnistreamDB()
{
    stopOrEndProcess(10000);
}

JournalStore &QUnistreamDB::store()
{
    return QThread::currentThread() == this && m_workerStore ? *m_workerStore : m_guiStore;
}

void QUnistreamDB::logFailures(const char *signature, bool withStatement)
{
    for (const JournalStore::Failure &f : store().failures()) {
        qCritical() << signature << f.reason;
        if (withStatement)
            qCritical() << signature << f.statement;
    }
}

void QUnistreamDB::openLocalDB()
{
    JournalStore &journal = store();
    if (journal.isOpen() || journal.open())
        return;
    emit sigErrorMessage(
            QStringLiteral("Не могу подключиться к локальной базе чеков! Проверьте доступ."));
    qCritical() << "Не могу подключиться к локальной базе данных чеков!";
}

JournalStore *QUnistreamDB::openedStore()
{
    openLocalDB();
    JournalStore &journal = store();
    return journal.isOpen() ? &journal : nullptr;
}

void QUnistreamDB::createTable()
{
    store().createTable();
}

void QUnistreamDB::setFiskalCheckFName(int id, QString fn)
{
    qDebug() << "void QUnistreamDB::setFiskalCheckFName(int, QString)"
             << "Id" << id;
    JournalStore *journal = openedStore();
    if (journal && !journal->setFiskalCheckFName(id, fn))
        logFailures("void QUnistreamDB::setFiskalCheckFName(int, QString)");
}

QString QUnistreamDB::fiskalValue(int id, Column column, const char *signature)
{
    JournalStore *journal = openedStore();
    if (!journal)
        return QString();
    const std::optional<QString> value = (journal->*column)(id);
    if (!value && !journal->failures().isEmpty()) {
        qCritical() << signature << "Ошибка БД";
        for (const JournalStore::Failure &f : journal->failures())
            qCritical() << f.reason;
    }
    return value.value_or(QString());
}

QString QUnistreamDB::getFiskalMark(int id)
{
    return fiskalValue(id, &JournalStore::fiskalMark, "QString QUnistreamDB::getFiskalMark(int)");
}

QString QUnistreamDB::getFiskalDocId(int id)
{
    return fiskalValue(id, &JournalStore::fiskalDocId, "QString QUnistreamDB::getFiskalDocId(int)");
}

QString QUnistreamDB::getCommand(int id)
{
    JournalStore *journal = openedStore();
    return journal ? journal->command(id).value_or(QString()) : QString();
}

void QUnistreamDB::slotMarkCheckAsPrinted(int id, bool isPrinted)
{
    JournalStore *journal = openedStore();
    if (!journal)
        return;
    if (!journal->markPrinted(id, isPrinted)) {
        for (const JournalStore::Failure &f : journal->failures())
            qCritical() << "Не могу отметить чек как проведенный!" << f.reason;
    }
    emit sigNewTransaction();
}

int QUnistreamDB::getTransactionCount()
{
    JournalStore *journal = openedStore();
    if (!journal)
        return 0;
    const std::optional<int> count = journal->transactionCount();
    if (!count) {
        if (!journal->failures().isEmpty())
            emit sigErrorMessage(QStringLiteral("Не могу получить количество транзакций в БД"));
        return 0;
    }
    emit sigErrorMessage(QStringLiteral("СКАН: %1 транзакций в БД").arg(*count));
    return *count;
}

QStringList QUnistreamDB::getCheckFileNames()
{
    JournalStore *journal = openedStore();
    return journal ? journal->awaitingAnswer() : QStringList();
}

void QUnistreamDB::slotClearDB()
{
    openLocalDB();
    store().clear();
}

void QUnistreamDB::slotStoreTransactionOnDB(QVariant data)
{
    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)";
    QProvider::transactionInfo info;
    if (data.canConvert<QProvider::transactionInfo>())
        info = data.value<QProvider::transactionInfo>();

    JournalStore *journal = openedStore();
    if (!journal)
        return;

    const bool isUnistream = info.provider == unistreamName;
    // A transfer the journal already holds is not taken twice: a second row would mean a
    // second fiscal receipt for one transfer.
    if (isUnistream && journal->isUnistreamTaken(info.tr_id)) {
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

    const std::optional<int> id = journal->insert(info, day);
    if (!id) {
        logFailures("void QUnistreamDB::slotStoreTransactionOnDB(QVariant)");
        return;
    }

    if (isUnistream) {
        settings.readSettings();
        settings.setStartSlipNum(static_cast<qint64>(info.tr_id));
    }

    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
             << "Last InsertID=" << *id;
    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
             << "Emit sigNewTransactionPrint";
    emit sigNewTransactionPrint(*id);
}

void QUnistreamDB::printSaleCheck(qulonglong id, qulonglong tr_id, bool isFiskal, QString provider)
{
    qDebug() << "void QUnistreamDB::printSaleCheck(quint64, quint64, bool, QString)"
             << "id=" << id << " tr_id=" << tr_id;
    printReceipt(Receipt::Sale, id, tr_id, isFiskal, provider);
}

void QUnistreamDB::printReturnSaleCheck(qulonglong id, qulonglong tr_id, bool isFiskal,
                                        QString provider)
{
    printReceipt(Receipt::Return, id, tr_id, isFiskal, provider);
}

void QUnistreamDB::printSlipSaleCheck(qulonglong id, qulonglong tr_id, QString provider)
{
    qDebug() << "void QUnistreamDB::printSlipSaleCheck(quint64, quint64, QString)";
    printReceipt(Receipt::Slip, id, tr_id, false, provider);
}

void QUnistreamDB::printReceipt(Receipt kind, qulonglong id, qulonglong tr_id, bool isFiskal,
                                const QString &provider)
{
    const QString fName = QPrintTaskWriter::makeFileName();
    const bool isUnistream = provider.compare(unistreamName, Qt::CaseInsensitive) == 0;
    const bool isContact = provider.compare(contactName, Qt::CaseInsensitive) == 0;
    bool written = false;
    if (kind == Receipt::Slip && (isUnistream || isContact)) {
        // A slip carries the fiscal data the register gave the receipt.
        const QString fNum = getFiskalDocId(int(id));
        const QString fMark = getFiskalMark(int(id));
        written = isUnistream
                ? unistream->printSlipSaleCheck(tr_id, fMark, fNum, fName)
                : contact->printSlipSaleCheck(getCommand(int(id)), fMark, fNum, fName);
    } else if (isUnistream) {
        written = kind == Receipt::Return
                ? unistream->printReturnSaleCheck(tr_id, isFiskal, fName)
                : unistream->printSaleCheck(tr_id, isFiskal, false, fName);
    } else if (isContact) {
        written = contact->printSaleCheck(getCommand(int(id)), isFiskal, kind == Receipt::Return,
                                          fName);
    }
    if (!written) {
        emit sigErrorMessage(
                QStringLiteral("Чек по переводу %1 не отправлен на печать!").arg(tr_id));
        return;
    }
    // The answer to a fiscal receipt finds its row by the task name; a return clears the
    // printed mark of the sale.
    if (isFiskal && kind != Receipt::Slip) {
        setFiskalCheckFName(int(id), fName);
        slotMarkCheckAsPrinted(int(id), kind == Receipt::Sale);
    }
}

void QUnistreamDB::scanAnswers()
{
    qDebug() << "void QUnistreamDB::scanAnswers()";
    const QStringList names = getCheckFileNames();
    if (names.isEmpty())
        return;
    const AnswerInbox inbox(settings.getPath());
    for (const QString &name : names) {
        if (inbox.has(name) && takeAnswer(inbox, name))
            inbox.remove(name);
    }
}

void QUnistreamDB::parseAnswerFile(QString name)
{
    takeAnswer(AnswerInbox(settings.getPath()), name);
}

bool QUnistreamDB::takeAnswer(const AnswerInbox &inbox, const QString &name)
{
    const AnswerInbox::Answer answer = inbox.read(name);
    if (!answer.alert.isEmpty()) {
        emit sigAlert(answer.alert);
        return false;
    }
    for (const AnswerFile::FiskalData &data : answer.reading.records)
        saveFiskalInfoByCheck(name, data.docId, data.mark);
    return true;
}

void QUnistreamDB::saveFiskalInfoByCheck(QString fName, QString docId, QString mark)
{
    JournalStore *journal = openedStore();
    if (!journal)
        return;
    const std::optional<int> id = journal->saveFiskalInfo(fName, docId, mark);
    logFailures("void QUnistreamDB::saveFiskalInfoByCheck(QString, QString, QString)", true);
    if (id)
        emit sigDataForNonFiskalCheckCompleted(*id);
}

bool QUnistreamDB::stop(int timeoutMs)
{
    requestInterruption();
    exit(); // ends the sleep in progress; later sleeps return at once
    return wait(static_cast<unsigned long>(timeoutMs));
}

void QUnistreamDB::stopOrEndProcess(int timeoutMs)
{
    if (!isRunning() || stop(timeoutMs))
        return;
    // Tearing the thread down from outside (terminate) cancels it wherever it is and can abort
    // the whole process; the journal needs no such help, SQLite rolls back what is open.
    qCritical() << "void QUnistreamDB::stopOrEndProcess(int)"
                << "Рабочий поток не остановился, программа завершается";
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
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
    const Pauses pauses = m_pauses;
    QFileSystemWatcher watcher;
    QString watched;
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, [this] {
        if (m_sleep)
            m_sleep->quit();
    });
    QElapsedTimer sinceDbScan;
    // The worker's own connection to the journal, removed on this thread when run() ends.
    JournalStore journal;
    m_workerStore = &journal;

    while (!isInterruptionRequested()) {
        const QString folder = settings.getPath();
        if (folder != watched) {
            if (!watched.isEmpty())
                watcher.removePath(watched);
            watched = QDir(folder).exists() && watcher.addPath(folder) ? folder : QString();
        }

        if (!sinceDbScan.isValid() || sinceDbScan.elapsed() >= pauses.transferCycle) {
            sinceDbScan.start();
            unistream->scan();
            pause(pauses.afterTransferScan);
            if (isInterruptionRequested())
                break;
        }
        contact->scan();
        pause(pauses.afterContactScan);
        if (isInterruptionRequested())
            break;
        scanAnswers();
        pause(pauses.afterAnswers);
    }

    m_workerStore = nullptr;
}
