/*
 * Passes print requests between threads under one mutex. push records, for a fiscal request, the
 * row's newest fiscal task; run takes the whole list and prints it in order. A fiscal request is
 * dropped when its row has gained a newer task since it was pushed.
 */
#include "journal/printqueue.h"

#include "journal/journalstore.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QVariant>

int PrintQueue::newestTask(JournalStore *journal, qulonglong rowId)
{
    // No journal, or a task that could not be read, counts as 0.
    return journal ? journal->newestFiscalTask(int(rowId)).value_or(0) : 0;
}

void PrintQueue::push(JournalStore *journal, Request request)
{
    // Slips are never checked against fiscal tasks, even when marked fiscal.
    const bool fiscal = request.isFiskal && request.kind != Kind::Slip;
    if (fiscal)
        request.newestTask = newestTask(journal, request.id);
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

bool PrintQueue::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.isEmpty();
}

QStringList PrintQueue::run(JournalStore *journal, ReceiptPrinter &printer)
{
    QList<Request> requests;
    {
        QMutexLocker lock(&m_mutex);
        // After the swap, push can go on while this prints; what is pushed meanwhile waits for the
        // next run.
        requests.swap(m_requests);
    }
    QStringList dropped;
    for (const Request &r : qAsConst(requests)) {
        const bool fiscal = r.isFiskal && r.kind != Kind::Slip;
        // Without a journal, fiscal requests print unchecked. A request pushed with task 7 whose
        // row now has task 8 is dropped.
        if (fiscal && journal && newestTask(journal, r.id) != r.newestTask) {
            qDebug() << "void PrintQueue::run"
                     << "Запрос печати снят: чек уже отправлен" << r.id;
            // The transfer id is reported, not the row id.
            dropped << QString::number(r.trId);
            continue;
        }
        printer.print(journal, r.kind, r.id, r.trId, r.isFiskal, r.provider);
    }
    return dropped;
}
