#pragma once

#include "journal/intake.h"
#include "journal/journalstore.h"
#include "journal/printqueue.h"
#include "journal/receiptprinter.h"
#include "journal/workerthread.h"
#include "providers/transactioninfo.h"
#include "settings/settingsstore.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <optional>

class AnswerScanner;
class AutoPrinter;
class HealthWatch;
class SharedFolderWatch;
class QContactProvider;
class QFileSystemWatcher;
class JournalStore;
class QUnistreamProvider;
class TransferScanner;

// The journal of every operation and the worker that feeds it. The worker thread polls the
// Contact source and the answer files and prints; a thread of its own beside it scans the
// transfer database, whose attach can hang for minutes. Each thread talks to the journal through
// a store of its own.
class QUnistreamDB : public WorkerThread
{
    Q_OBJECT
public:
    // The worker's waits in milliseconds. The transfer database is asked at a steady cadence;
    // the shared folder is looked at whenever it changes, and at least every filePoll for
    // shares that send no change notices.
    struct Pauses
    {
        int filePoll = 3000;
        int transferCycle = 5000;
    };

    explicit QUnistreamDB(QObject *parent = nullptr);
    ~QUnistreamDB() override;

    // Stops the worker and the transfer scan within the one wait; a scan still stuck in the
    // transfer database is logged.
    bool stop(int timeoutMs) override;

    // Takes effect at the next start().
    void setPauses(const Pauses &pauses) { m_pauses = pauses; }
    // How long an answer without fiscal data must stay unchanged before it is put aside (30 s).
    void setAnswerSettleTime(int ms);
    // How long a receipt the register took before a crash may go unanswered before the cashier
    // is told (60 s).
    void setRegisterSilenceTime(int ms);
    Pauses pauses() const { return m_pauses; }

    void openLocalDB();
    void createTable();
    void setFiskalCheckFName(int id, QString fn);
    QString getFiskalMark(int id);
    QString getFiskalDocId(int id);
    QString getCommand(int id);
    int getTransactionCount();
    QStringList getCheckFileNames();

    void scanAnswers();
    void parseAnswerFile(QString name);
    void saveFiskalInfoByCheck(QString fName, QString docId, QString mark);

    // The cashier's switches for printing without being asked; any thread.
    void setAutoPrint(bool receipts, bool slips);
    // How long an automatic print that failed waits before it is tried again (10 s).
    void setAutoPrintRetryTime(int ms);
    // The cashier's answer to sigBurst; on the calling thread's journal connection.
    bool answerBurst(bool print, int lastRowId);

    // The source the worker prints Unistream receipts through; a scan of it (from a caller that
    // is not the worker) stores on the calling thread's store.
    QUnistreamProvider *unistreamProvider() const { return unistream; }
    QContactProvider *contactProvider() const { return contact; }
    // Tells, from the worker thread and the transfer scan, what the health line shows.
    HealthWatch *health() const { return m_health; }

signals:
    void sigCashierName(QString name);
    void sigNewTransaction();
    void sigErrorMessage(QString msg);
    // A failure the cashier must act on; the window keeps it until it is acknowledged.
    void sigAlert(QString msg);
    void sigNewTransactionPrint(int id);
    void sigDataForNonFiskalCheckCompleted(int id);
    // More than a few new operations at once: they print only when the cashier says so.
    void sigBurst(int count, int lastRowId);
    // The journal was emptied after a copy of it was written to backup.
    void sigJournalCleared(QString backup);

public slots:
    void slotClearDB();
    void slotMarkCheckAsPrinted(int id, bool isPrinted = true);
    void slotStoreTransactionOnDB(QVariant data);
    void printSaleCheck(qulonglong id, qulonglong tr_id, bool isFiskal, QString provider);
    void printReturnSaleCheck(qulonglong id, qulonglong tr_id, bool isFiskal, QString provider);
    void printSlipSaleCheck(qulonglong id, qulonglong tr_id, QString provider);

protected:
    void run() override;

private:
    // Counts this start of the program in the journal, once it can be written.
    void startRun();
    // The calling thread's store: the worker's inside run(), the GUI thread's otherwise.
    JournalStore &store();
    // The calling thread's store after openLocalDB(); null when the journal could not be opened.
    JournalStore *openedStore();
    // Opens a thread's store if it is not open yet; false, and the cashier told, when it cannot.
    bool openJournal(JournalStore &journal);
    // Logs the failures of the store's latest call under the caller's name.
    void logFailures(const char *signature, bool withStatement = false);
    using Column = std::optional<QString> (JournalStore::*)(int);
    QString fiskalValue(int id, Column column, const char *signature);
    using Receipt = ReceiptPrinter::Kind;
    // Writes the task of one receipt through the row's source; true when it was written.
    bool printReceipt(Receipt kind, qulonglong id, qulonglong tr_id, bool isFiskal,
                      const QString &provider);
    // Prints what is due without the cashier, and what the window asked for (worker thread).
    void printAutomatically();
    void runRequests();
    // Stores a record of either source; true when the journal holds it.
    bool takeRecord(const TransactionInfo &info);
    // A batch of either source through the calling thread's store.
    bool takeRecords(JournalStore &journal, const QList<TransactionInfo> &records);
    void countNewRows(int added);
    // Tells the cashier of each new row that waits for them instead of printing by itself.
    void tellHeld(const QList<NewRows::Hold> &held);

    SettingsStore settings;
    JournalStore m_guiStore;
    JournalStore *m_workerStore = nullptr; // lives in run(), touched only by the worker thread
    QUnistreamProvider *unistream; // children: deleted with this object
    QContactProvider *contact;
    TransferScanner *m_scanner = nullptr;
    AnswerScanner *m_answers = nullptr;
    AutoPrinter *m_autoPrinter = nullptr;
    HealthWatch *m_health = nullptr;
    SharedFolderWatch *m_folderWatch = nullptr;
    ReceiptPrinter *m_printer = nullptr;
    PrintQueue m_queue;
    Intake m_intake {settings};
    bool m_answersChanging = false; // an answer was still being written at the last look
    static constexpr int answerRetryMs = 200; // the worker's current sleep; worker thread only
    Pauses m_pauses;
    std::atomic_int m_rowCount {-1}; // rows in the journal; -1 until counted
};
