#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// What is to be printed without the cashier (the auto_prints table), on the connection of one
// journal store. An operation taken in while automatic printing is on gets a receipt entry in
// the transaction that stores it; an answer that completes a receipt while automatic slips are
// on gets a slip entry in the transaction that stores its fiscal data. An entry is due (just
// taken), held (one of a burst the cashier is asked about), approved (to be printed), declined
// (the cashier said no) or sent.
class AutoPrints
{
public:
    enum class What { Receipt, Slip };

    struct Entry
    {
        int id = 0;
        int rowId = 0;
        QString folder; // a slip being sent: where its file goes, and its name
        QString taskName;
        bool staged = false; // its file lay whole under its part name before it was renamed
    };

    // What settling the due receipts found.
    struct Held
    {
        int count = 0; // receipts held for the cashier's answer
        int lastRowId = 0; // the newest row among them
    };

    explicit AutoPrints(const QSqlDatabase &db);

    // Whether any entry of that kind still has something to happen to it (due, held, approved or
    // being sent): one look through the index, so that a step with nothing to do reads no more.
    std::optional<bool> anyOpen(What what);
    // Adds an entry inside the caller's open transaction: a receipt is due, a slip approved.
    bool add(int rowId, What what);
    // Approves the due receipts, or holds them all when there are more than threshold; in one
    // transaction. Returns what is held now (also what an earlier burst left held).
    std::optional<Held> settle(int threshold);
    // The cashier's answer for the held receipts of rows up to lastRowId.
    bool decide(bool print, int lastRowId);
    // Approved receipts still to be printed, oldest first. A receipt whose row has a confirmed
    // fiscal task of its own already (printed by hand, or before a crash) counts as sent and is
    // never printed again; one whose task is only recorded waits until it is confirmed or fails.
    std::optional<QList<Entry>> approvedReceipts();
    std::optional<QList<Entry>> approvedSlips();
    // Moves one entry on: being sent (a slip, its file about to be written), staged (its file
    // whole under the part name, about to be renamed into place), sent, or approved again after
    // a print that failed.
    bool markSending(int id, const QString &folder, const QString &taskName);
    bool markStaged(int id);
    bool markSent(int id);
    bool approveAgain(int id);
    // Slips whose file was about to be written or renamed when the program ended.
    std::optional<QList<Entry>> sendingSlips();

    QString lastError() const { return m_error; }

private:
    bool exec(QSqlQuery &query);
    bool setState(int id, const QString &state);
    std::optional<QList<Entry>> approved(What what);

    QSqlDatabase m_db;
    QString m_error;
};
