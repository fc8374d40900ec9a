#include "journal/qunistreamdb.h"

#include "base/texts.h"
#include "journal/answerscanner.h"
#include "journal/autoprinter.h"
#include "journal/dailybackup.h"
#include "journal/healthwatch.h"
#include "journal/intake.h"
#include "journal/journalbackup.h"
#include "journal/journalstore.h"
#include "journal/receiptprinter.h"
#include "journal/settingsgate.h"
#include "journal/sharedfolderwatch.h"
#include "journal/transferscanner.h"
#include "providers/qcontactprovider.h"
#include "providers/qprinttaskwriter.h"
#include "providers/qunistreamprovider.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QTimer>

QUnistreamDB::QUnistreamDB(QObject *parent)
    : WorkerThread(parent)
{
    openLocalDB();
    TransactionInfo::registerMetaType();

    unistream = new QUnistreamProvider(this);
    // Both sources store the records of a scan in batches, on the scanning thread and its own
    // journal connection, and learn whether the journal took them: a Contact file leaves the
    // folder and the resume point moves only after that.
    const auto take = [this](const QList<TransactionInfo> &records) {
        JournalStore *journal = openedStore();
        return journal && takeRecords(*journal, records);
    };
    unistream->setBatchTaker(take);
    connect(unistream, &QUnistreamProvider::sigNewTransaction, this,
            &QUnistreamDB::sigNewTransaction);
    connect(unistream, &QUnistreamProvider::sigCashierName, this, &QUnistreamDB::sigCashierName);

    m_autoPrinter = new AutoPrinter(this);
    connect(m_autoPrinter, &AutoPrinter::burst, this, &QUnistreamDB::sigBurst);
    connect(m_autoPrinter, &AutoPrinter::alert, this, &QUnistreamDB::sigAlert);

    m_answers = new AnswerScanner(this);
    m_answers->setSlipWanted([this] { return m_autoPrinter->slipsEnabled(); });
    connect(m_answers, &AnswerScanner::completed, this,
            &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
    connect(m_answers, &AnswerScanner::alert, this, &QUnistreamDB::sigAlert);

    m_health = new HealthWatch(this); // used on the worker thread only
    m_folderWatch = new SharedFolderWatch(this); // likewise
    connect(m_folderWatch, &SharedFolderWatch::alert, this, &QUnistreamDB::sigAlert);
    connect(unistream, &QUnistreamProvider::scanned, m_health, &HealthWatch::transfersScanned,
            Qt::DirectConnection);

    // The worker scans no transfers itself: this thread does, started and stopped with it.
    m_scanner = new TransferScanner(
            [this](JournalStore &journal, const QList<TransactionInfo> &records) {
                return openJournal(journal) && takeRecords(journal, records);
            },
            this);
    connect(m_scanner, &TransferScanner::sigNewTransaction, this, &QUnistreamDB::sigNewTransaction);
    connect(m_scanner, &TransferScanner::sigCashierName, this, &QUnistreamDB::sigCashierName);
    connect(m_scanner, &TransferScanner::scanned, m_health, &HealthWatch::transfersScanned,
            Qt::DirectConnection);

    contact = new QContactProvider(this);
    contact->setBatchTaker(take);
    contact->setDeskId(QContactProvider::deskIdFor(JournalStore::journalFile()));
    connect(contact, &QContactProvider::sigCannotRemove, this,
            [this](const QString &path) { emit sigAlert(Texts::contactFileStays(path)); });
    connect(contact, &QContactProvider::sigAlert, this, &QUnistreamDB::sigAlert);

    // Every task name carries this desk's mark: two desks on one folder never name alike.
    QPrintTaskWriter::setDeskTag(QPrintTaskWriter::deskTagFor(contact->claimSuffix()));
    m_printer = new ReceiptPrinter(unistream, contact, this);
    connect(m_printer, &ReceiptPrinter::errorMessage, this, &QUnistreamDB::sigErrorMessage);
    connect(m_printer, &ReceiptPrinter::alert, this, &QUnistreamDB::sigAlert);
    connect(m_printer, &ReceiptPrinter::rowMarked, this, &QUnistreamDB::sigNewTransaction);
    startRun();
}

void QUnistreamDB::startRun()
{
    if (m_printer->run() > 0)
        return;
    JournalStore &journal = store();
    if (!journal.isOpen() || journal.isReadOnly())
        return;
    FiscalTasks tasks = journal.fiscalTasks();
    const std::optional<qint64> run = tasks.startRun();
    if (!run) {
        qCritical() << "void QUnistreamDB::startRun()" << tasks.lastError();
        return;
    }
    m_printer->setRun(*run);
    m_answers->setRun(*run);
}

QUnistreamDB::~QUnistreamDB()
{
    stopOrEndProcess(10000);
}

bool QUnistreamDB::stop(int timeoutMs)
{
    // Both are asked at once and share the one wait.
    const QDeadlineTimer deadline(timeoutMs);
    m_scanner->requestStop();
    const bool stopped = WorkerThread::stop(timeoutMs);
    if (m_scanner->wait(deadline))
        return stopped;
    qCritical() << "bool QUnistreamDB::stop(int)"
                << "Поток чтения базы переводов не остановился: база переводов не отвечает";
    return false;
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
    openJournal(store());
}

bool QUnistreamDB::openJournal(JournalStore &journal)
{
    if (journal.open())
        return true;
    // A refused journal was named to the cashier at start: there is nothing to retry.
    if (!JournalStore::refusal().isEmpty())
        return false;
    emit sigErrorMessage(Texts::journalNoConnection());
    qCritical() << "Не могу подключиться к локальной базе данных чеков!";
    return false;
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
    return ReceiptPrinter::rowText(openedStore(), id, column, signature);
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
    // Counted in the journal once; after that the rows this program adds are counted as they
    // come (rows are only ever added, or all removed at once): a count over a large journal at
    // every refresh costs more than the refresh.
    if (m_rowCount < 0) {
        JournalStore *journal = openedStore();
        if (!journal)
            return 0;
        const std::optional<int> count = journal->transactionCount();
        if (!count) {
            if (!journal->failures().isEmpty())
                emit sigErrorMessage(Texts::rowCountFailed());
            return 0;
        }
        m_rowCount = *count;
    }
    const int count = m_rowCount;
    emit sigErrorMessage(Texts::scanCount(count));
    return count;
}

void QUnistreamDB::countNewRows(int added)
{
    int known = m_rowCount;
    while (known >= 0 && !m_rowCount.compare_exchange_weak(known, known + added)) { }
}

QStringList QUnistreamDB::getCheckFileNames()
{
    JournalStore *journal = openedStore();
    return journal ? journal->awaitingAnswer() : QStringList();
}

void QUnistreamDB::slotClearDB()
{
    const JournalBackup::Outcome done = JournalBackup::backUpAndClear(openedStore());
    m_rowCount = done.cleared ? 0 : -1;
    if (done.cleared)
        emit sigJournalCleared(done.backup);
    else
        emit sigAlert(Texts::journalNotCleared(done.reason));
}

void QUnistreamDB::slotStoreTransactionOnDB(QVariant data)
{
    TransactionInfo info;
    if (data.canConvert<TransactionInfo>())
        info = data.value<TransactionInfo>();
    takeRecord(info);
}

bool QUnistreamDB::takeRecords(JournalStore &journal, const QList<TransactionInfo> &records)
{
    const Intake::Batch batch
            = m_intake.takeAll(journal, records, m_autoPrinter->receiptsEnabled());
    if (!batch.stored) {
        emit sigAlert(Texts::operationNotStored(batch.reason));
        return false;
    }
    countNewRows(batch.newIds.size());
    tellHeld(batch.held);
    for (int id : batch.newIds) {
        qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
                 << "Emit sigNewTransactionPrint";
        emit sigNewTransactionPrint(id);
    }
    // Rows stored by the transfer scan are printed by the worker's next pass: it need not
    // sleep until then.
    if (!batch.newIds.isEmpty() && QThread::currentThread() != this)
        emit wakeRequested();
    return true;
}

void QUnistreamDB::tellHeld(const QList<NewRows::Hold> &held)
{
    if (held.isEmpty())
        return;
    const qint64 limit = Amount::limitOf(settings.snapshot().amountLimit);
    for (const NewRows::Hold &hold : held) {
        const TransactionInfo &info = hold.info;
        const QString reference = info.provider == QLatin1String("Unistream")
                ? QString::number(info.tr_id)
                : info.alter_control;
        QStringList texts;
        if (info.amountProblem != Amount::Problem::None) {
            texts << Texts::operationHeld(info.provider, hold.rowId, reference, info.amountText,
                                          Amount::why(info.amountProblem, limit));
        }
        if (hold.sameAs)
            texts << Texts::sameOperationHeld(reference, hold.rowId, *hold.sameAs);
        for (const QString &text : texts) {
            qWarning().noquote() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)" << text;
            emit sigAlert(text);
        }
    }
}

bool QUnistreamDB::takeRecord(const TransactionInfo &info)
{
    qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)";
    JournalStore *journal = openedStore();
    if (!journal)
        return false;
    const Intake::Result taken = m_intake.take(*journal, info, m_autoPrinter->receiptsEnabled());
    if (taken.outcome == Intake::Outcome::Failed) {
        emit sigAlert(Texts::operationNotStored(taken.reason));
        return false;
    }
    if (taken.outcome == Intake::Outcome::Stored) {
        countNewRows(1);
        tellHeld(taken.held);
        qDebug() << "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)"
                 << "Emit sigNewTransactionPrint";
        emit sigNewTransactionPrint(taken.id);
    }
    return true;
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

bool QUnistreamDB::printReceipt(Receipt kind, qulonglong id, qulonglong tr_id, bool isFiskal,
                                const QString &provider)
{
    // Nothing is printed that the journal cannot record.
    if (!JournalStore::refusal().isEmpty()) {
        emit sigErrorMessage(Texts::receiptNotSent(tr_id));
        emit sigAlert(Texts::receiptNotSent(tr_id, Texts::journalRefused()));
        return false;
    }
    // While the worker runs, it alone asks the transfer database and writes the tasks: the
    // window hands its requests over and hears the outcome through the signals.
    if (isRunning() && QThread::currentThread() != this) {
        m_queue.push(openedStore(), {kind, id, tr_id, isFiskal, provider, 0});
        emit wakeRequested();
        return true;
    }
    return m_printer->print(openedStore(), kind, id, tr_id, isFiskal, provider);
}

void QUnistreamDB::runRequests()
{
    if (m_queue.isEmpty())
        return;
    for (const QString &trId : m_queue.run(openedStore(), *m_printer))
        emit sigErrorMessage(Texts::receiptAlreadySent(trId));
}

void QUnistreamDB::setAutoPrint(bool receipts, bool slips)
{
    m_autoPrinter->setEnabled(receipts, slips);
    emit wakeRequested();
}

void QUnistreamDB::setAutoPrintRetryTime(int ms)
{
    m_autoPrinter->setRetryTime(ms);
}

bool QUnistreamDB::answerBurst(bool print, int lastRowId)
{
    JournalStore *journal = openedStore();
    const bool taken = journal && m_autoPrinter->answer(*journal, print, lastRowId);
    emit wakeRequested();
    return taken;
}

void QUnistreamDB::printAutomatically()
{
    JournalStore *journal = openedStore();
    if (!journal)
        return;
    m_autoPrinter->step(
            *journal,
            [this, journal](const JournalStore::Row &row, AutoPrints::What what,
                            const AutoPrinter::Claim &claim) {
                return m_printer->print(
                        journal, what == AutoPrints::What::Receipt ? Receipt::Sale : Receipt::Slip,
                        qulonglong(row.id), qulonglong(row.trId), true, row.provider, claim);
            });
}

void QUnistreamDB::scanAnswers()
{
    JournalStore *journal = openedStore();
    if (journal)
        m_answersChanging = m_answers->scan(*journal, settings.getPath());
}

void QUnistreamDB::setAnswerSettleTime(int ms)
{
    m_answers->setSettleTime(ms);
}

void QUnistreamDB::setRegisterSilenceTime(int ms)
{
    m_answers->setSilenceTime(ms);
}

void QUnistreamDB::parseAnswerFile(QString name)
{
    JournalStore *journal = openedStore();
    if (journal)
        m_answers->take(*journal, QStringLiteral("%1/%2.answer").arg(settings.getPath(), name),
                        name);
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

void QUnistreamDB::run()
{
    const Pauses pauses = m_pauses;
    // A change in the shared folder or a request of the window ends the wait at once; a change
    // that came while the worker was busy is delivered as soon as it waits again.
    QFileSystemWatcher watcher;
    const auto wake = [this] { endSleep(); };
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, wake);
    connect(this, &QUnistreamDB::wakeRequested, &watcher, wake);
    // A cashier's folder is watched from its first task on, not from the next pass.
    connect(
            m_printer, &ReceiptPrinter::answerExpected, &watcher,
            [this, &watcher](const QString &folder) {
                if (QThread::currentThread() == this)
                    m_answers->watchTaskFolder(watcher, folder);
            },
            Qt::DirectConnection);
    // The worker's own connection to the journal, removed on this thread when run() ends.
    JournalStore journal;
    m_workerStore = &journal;
    SettingsGate gate(settings, [this](const QString &text) { emit sigAlert(text); });
    DailyBackup backup(JournalStore::journalFile());
    // Beside the worker, so that an attach to the transfer database that hangs holds up neither
    // the Contact files nor the answers.
    m_scanner->setCycle(pauses.transferCycle);
    m_scanner->start();

    while (!isInterruptionRequested()) {
        // A refused journal takes nothing and prints nothing: operations wait in the shared
        // folder and in the transfer database, answers beside their tasks.
        if (!JournalStore::refusal().isEmpty()) {
            qDebug() << "void QUnistreamDB::run()"
                     << "Журнал отклонён, проход пропущен";
            m_health->passDone(settings, nullptr);
            pause(pauses.filePoll);
            continue;
        }
        runRequests();
        if (!gate.isOpen()) {
            m_health->passDone(settings, nullptr);
            pause(pauses.filePoll);
            continue;
        }
        m_answers->watch(watcher, settings.getPath());
        // A journal that could not be opened at the start is counted once it opens.
        JournalStore *opened = openedStore();
        if (opened)
            startRun();
        // A shared folder missing or replaced is neither written to nor read from: operations
        // of the transfer database still come in and wait.
        const QString folderStopped = m_folderWatch->check(
                opened ? opened->database() : QSqlDatabase(), settings.getPath());

        // One pass in the usual order: Contact files, answers, then what prints without the
        // cashier, so that a burst from both sources (the transfers stored since the last pass)
        // is seen whole.
        if (folderStopped.isEmpty()) {
            contact->scan();
            if (isInterruptionRequested())
                break;
            scanAnswers();
            printAutomatically();
        }
        // The journal is copied whatever the shared folder does.
        if (backup.step(settings.values().backupsKept, QDateTime::currentDateTime())) {
            const DailyBackup::State copy = backup.state();
            m_health->backupKnown(copy.at, copy.path, copy.error);
        }
        m_health->passDone(settings, m_answers, folderStopped);

        // An answer still being written is read again soon.
        const int wait = m_answersChanging ? qMin(pauses.filePoll, answerRetryMs) : pauses.filePoll;
        if (m_queue.isEmpty())
            pause(wait);
    }
    // Not waited for here: stop() waits for both within its bound.
    m_scanner->requestStop();
    // What the cashier asked for before the stop.
    runRequests();
    m_workerStore = nullptr;
}
