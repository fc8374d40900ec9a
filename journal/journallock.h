#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <optional>

// One running copy per journal: a lock file beside the journal ("db_local.sqlite.lock"), held
// for as long as the copy runs. A second copy on the same journal would take and print every
// operation again. A lock whose process no longer runs (a crash, a kill) is taken over, and so
// is a file that names no copy at all (a power cut between its creation and its first write)
// once no running copy holds it.
class JournalLock
{
public:
    // The copy a lock file names, as far as the file tells.
    struct Holder
    {
        qint64 pid = 0;
        QString hostName;
        QString appName;
        QDateTime since; // when the file was written
    };

    explicit JournalLock(const QString &journalFile);

    QString journalFile() const { return m_journalFile; }
    QString lockFile() const;

    // Takes the lock. False when another running copy holds it or the lock file cannot be
    // made; refusal() then says which, for the cashier.
    bool take();
    bool isTaken() const { return m_lock.isLocked(); }
    QString refusal() const { return m_refusal; }
    // The copy whose stale lock the successful take() replaced, if there was one.
    std::optional<Holder> takenOver() const { return m_takenOver; }
    // Whether the successful take() replaced a lock file that named no copy (empty or garbled).
    bool takenOverUnnamed() const { return m_takenOverUnnamed; }
    // The copy named in the lock file now.
    std::optional<Holder> holder() const;

private:
    QString m_journalFile;
    QLockFile m_lock;
    QString m_refusal;
    std::optional<Holder> m_takenOver;
    bool m_takenOverUnnamed = false;
};
