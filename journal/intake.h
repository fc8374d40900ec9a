#pragma once

#include "journal/newrows.h"
#include "providers/transactioninfo.h"

class JournalStore;
class SettingsStore;

// Takes the records of both sources into the journal: one operation, one row. A transfer or a
// Contact file already in the journal is not stored again; a Unistream transfer moves the resume
// point only once its row is there.
class Intake
{
public:
    enum class Outcome { Stored, AlreadyThere, Failed };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        int id = 0; // the new row
        QString reason; // why the journal did not take it
        QList<NewRows::Hold> held; // the new row, when it waits for the cashier
    };

    explicit Intake(SettingsStore &settings);

    // autoPrint: the operation is to be printed without the cashier (recorded with its row).
    Result take(JournalStore &journal, const TransactionInfo &info, bool autoPrint = false);

    // Many records of one scan, in one transaction; the resume point moves once, after it.
    struct Batch
    {
        bool stored = false; // the journal holds every record
        QList<int> newIds; // the rows added (records already there add none)
        QString reason;
        QList<NewRows::Hold> held; // rows added that wait for the cashier
    };
    Batch takeAll(JournalStore &journal, const QList<TransactionInfo> &records,
                  bool autoPrint = false);

private:
    void advanceResumePoint(quint64 trId, bool onlyForward);
    static QDate dayOf(const TransactionInfo &info);

    SettingsStore &m_settings;
};
