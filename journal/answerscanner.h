#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "journal/fiscaltasks.h"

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

    // A task recorded before this program started whose file was never confirmed: the crash
    // may have come before its file was written or just after. Once it has had neither file
    // nor answer for the settle time, the register never got it.
    void checkLeftover(JournalStore &journal, const FiscalTasks::Waiting &task,
                       const QString &folder);

    const QDateTime m_started = QDateTime::currentDateTimeUtc();
    QHash<QString, QElapsedTimer> m_leftovers; // task name → since it was seen without a file
    int m_settleMs = defaultSettleMs;
    std::function<bool()> m_slipWanted;
    QHash<QString, Seen> m_unusable;
    QStringList m_folders; // the cashiers' folders of the waiting tasks at the last pass
    int m_stillWaiting = 0;
    QDateTime m_oldestWaiting;
};
