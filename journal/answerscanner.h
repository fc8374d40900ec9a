#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/oddentries.h"
#include "journal/fiscaltasks.h"

#include <atomic>
#include <functional>

class JournalStore;
class QFileSystemWatcher;

// Takes the register's answers to the fiscal tasks that wait for one. An answer is looked for
// beside its task and removed only after its fiscal data is committed to the journal. One that
// holds no usable line yet is left for its writer and read again; once it has stopped changing
// for a while and is still unusable it is put aside under "<task>.answer.unusable", never
// deleted unread.
class AnswerScanner : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultSettleMs = 30000;

    explicit AnswerScanner(QObject *parent = nullptr);

    // How long an unusable answer must stay unchanged before it is put aside.
    void setSettleTime(int ms) { m_settleMs = ms; }
    // How long a receipt the register took before a crash may stay unanswered before the
    // cashier is told (the register's silence limit of the health line).
    static constexpr int defaultSilenceMs = 60000;
    void setSilenceTime(int ms) { m_silenceMs = ms; }
    // The run of the program on this journal: an unconfirmed task of another run was cut short.
    void setRun(qint64 run) { m_run = run; }
    // An answer older than its task's file by more than this is an earlier task's answer; the
    // file systems of shares keep times to two seconds.
    static constexpr int staleToleranceMs = 2000;
    // Asked as each answer is stored: whether the receipt's slip is to be printed automatically.
    void setSlipWanted(std::function<bool()> wanted) { m_slipWanted = std::move(wanted); }

    // One pass over the answers of the waiting tasks; tasks without a folder of their own were
    // written into sharedFolder. True while an answer is still being written (worth another look
    // soon).
    bool scan(JournalStore &journal, const QString &sharedFolder);
    // Reads one answer file and stores what it holds; true when its fiscal data is committed
    // (or it held none and the journal took nothing).
    bool take(JournalStore &journal, const QString &path, const QString &taskName);
    // Points watcher at the shared folder and the cashiers' folders where receipts waited for
    // their answers at the last pass, and at nothing else.
    void watch(QFileSystemWatcher &watcher, const QString &sharedFolder) const;
    // Points watcher at a folder a fiscal task is being written into, at once: a cashier's
    // folder without a waiting task at the last pass is not watched yet. Kept with the folders
    // of the last pass until the next one.
    void watchTaskFolder(QFileSystemWatcher &watcher, const QString &folder);
    // The fiscal receipts still without an answer after the last pass, and when the oldest of
    // them was sent (UTC; invalid when none or not known).
    int stillWaiting() const { return m_stillWaiting; }
    QDateTime oldestWaiting() const { return m_oldestWaiting; }

signals:
    // The row whose receipt the answer completed.
    void completed(int rowId);
    // A failure the cashier must know of.
    void alert(const QString &text);

private:
    enum class Outcome { Stored, Unusable, Rejected, NotStored };
    Outcome consume(JournalStore &journal, const QString &path, const QString &taskName);
    bool stillChanging(const QString &path);
    void putAside(const QString &path);

    struct Seen
    {
        qint64 size = -1;
        QDateTime modified;
        QElapsedTimer unchanged;
    };

    // A task of an earlier run whose file was never confirmed: the crash came before it was
    // staged (never visible: printed again), after (renamed into place or taken by the
    // register: it waits for its answer), or it comes from a program that did not stage, whose
    // task had neither file nor answer for the settle time.
    void checkLeftover(JournalStore &journal, const FiscalTasks::Waiting &task,
                       const QString &folder);
    void checkSilence(const FiscalTasks::Waiting &task);
    void setAsideStale(const QString &path, const FiscalTasks::Waiting &task);

    std::atomic<qint64> m_run {0};
    QHash<QString, QElapsedTimer> m_leftovers; // task name → since it was seen without a file
    // Receipts the register took before a crash → since this run found them; invalid once told.
    QHash<QString, QElapsedTimer> m_sentBeforeCrash;
    int m_silenceMs = defaultSilenceMs;
    int m_settleMs = defaultSettleMs;
    std::function<bool()> m_slipWanted;
    QHash<QString, Seen> m_unusable;
    QStringList m_folders; // the cashiers' folders of the waiting tasks at the last pass
    // Answers' names that are no files (a link, a pipe, a folder): never read.
    OddEntries m_odd {"void QUnistreamDB::scanAnswers()", QStringLiteral("Ответ кассы")};
    int m_stillWaiting = 0;
    QDateTime m_oldestWaiting;
};
