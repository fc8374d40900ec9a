#include "journal/transferscanner.h"

#include "journal/journalstore.h"
#include "providers/qunistreamprovider.h"

#include <QElapsedTimer>

TransferScanner::TransferScanner(Taker taker, QObject *parent)
    : WorkerThread(parent)
    , m_taker(std::move(taker))
{ }

void TransferScanner::run()
{
    const int cycle = m_cycleMs;
    // Made on this thread and gone with it: the journal connection, and a source whose
    // transfer-database connection is not the one the worker prints receipts through.
    JournalStore journal;
    QUnistreamProvider unistream;
    unistream.setBatchTaker([this, &journal](const QList<TransactionInfo> &records) {
        return m_taker(journal, records);
    });
    connect(&unistream, &QUnistreamProvider::sigNewTransaction, this,
            &TransferScanner::sigNewTransaction, Qt::DirectConnection);
    connect(&unistream, &QUnistreamProvider::sigCashierName, this, &TransferScanner::sigCashierName,
            Qt::DirectConnection);
    connect(&unistream, &QUnistreamProvider::scanned, this, &TransferScanner::scanned,
            Qt::DirectConnection);

    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    while (!isInterruptionRequested()) {
        // Due one period after the last one was due, not after it ended: a steady cadence.
        next += cycle;
        if (next <= clock.elapsed())
            next = clock.elapsed() + cycle;
        unistream.scan();
        pause(int(qMax<qint64>(next - clock.elapsed(), 0)), Qt::PreciseTimer);
    }
}
