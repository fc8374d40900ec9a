#pragma once

#include "journal/receiptprinter.h"

#include <QList>
#include <QMutex>
#include <QString>

class JournalStore;

// The window's print requests on their way to the worker thread, which alone asks the transfer
// database and writes task files: the window never waits for either. A fiscal request carries
// the row's newest fiscal task as the window saw it when the cashier asked; if another task was
// recorded for the row meanwhile (a second click, an automatic print), the request is dropped:
// two requests never make two receipts.
class PrintQueue
{
public:
    using Kind = ReceiptPrinter::Kind;

    struct Request
    {
        Kind kind = Kind::Sale;
        qulonglong id = 0;
        qulonglong trId = 0;
        bool isFiskal = false;
        QString provider;
        int newestTask = 0; // the row's newest fiscal task when asked; fiscal requests only
    };

    // Any thread; journal is the caller's, for the row's newest task.
    void push(JournalStore *journal, Request request);
    // Prints every request waiting, in order; on the worker thread. Returns the texts of the
    // requests it dropped, for the cashier.
    QStringList run(JournalStore *journal, ReceiptPrinter &printer);
    bool isEmpty() const;

private:
    static int newestTask(JournalStore *journal, qulonglong rowId);

    mutable QMutex m_mutex;
    QList<Request> m_requests;
};
