#pragma once

#include "providers/transactioninfo.h"
#include "settings/settingsstore.h"

#include <QList>
#include <QString>

// A large journal made fast: the journal of the current home is opened once by the program's
// JournalStore (so the schema is the program's own), then its transactions table is filled in
// one transaction of bound INSERTs, every row an operation printed and answered long ago.
class JournalFiller
{
public:
    // Records as the program makes them: Unistream transfers read from the transfer database of
    // the settings through the program's reader and receipt composer, and Contact documents read
    // by the program's Contact reader. Empty, with the reason, when they cannot be made.
    static QList<TransactionInfo> sampleRecords(const SettingsStore::Values &s, int transfers,
                                                QString *reason);
    // Adds rows rows made from records in turn; false, with the reason, when it could not.
    static bool fill(const QList<TransactionInfo> &records, int rows, QString *reason);
};
