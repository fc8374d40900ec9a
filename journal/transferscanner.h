#pragma once

#include "journal/workerthread.h"
#include "providers/transactioninfo.h"

#include <QList>
#include <QString>

#include <functional>

class JournalStore;

// Reads the new transfers of the transfer database at a steady cadence, on a thread of its own:
// an attach that hangs (a server that takes the connection and never answers, for minutes)
// holds up no Contact file, answer or receipt of the worker. The one thread that scans
// transfers; it has its own connections to the transfer database and to the journal.
class TransferScanner : public WorkerThread
{
    Q_OBJECT
public:
    // Stores a batch of a scan through the scanning thread's store; true once the journal holds
    // it. A batch it refuses stops the scan, so that the resume point never passes it.
    using Taker = std::function<bool(JournalStore &journal, const QList<TransactionInfo> &records)>;

    explicit TransferScanner(Taker taker, QObject *parent = nullptr);

    // Takes effect at the next start().
    void setCycle(int ms) { m_cycleMs = ms; }
    int cycle() const { return m_cycleMs; }

signals:
    // Emitted on the scanning thread.
    void sigNewTransaction();
    void sigCashierName(QString name);
    // A scan ended: empty when the database was read through, or why it could not be.
    void scanned(const QString &error);

protected:
    void run() override;

private:
    Taker m_taker;
    int m_cycleMs = 5000;
};
