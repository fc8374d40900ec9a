#pragma once

#include "providers/transactioninfo.h"
#include "providers/transfer.h"
#include "settings/settingsstore.h"

#include <QString>

// The receipts of a Unistream transfer, made from the transfer and one reading of the settings.
class UnistreamReceipt
{
public:
    // The journal record of a transfer. Its command is the task of the fiscal receipt or, without
    // isFiskal, of a copy on plain paper. Logs the receipt's text block.
    static TransactionInfo sale(const Transfer &t, const SettingsStore::Values &s, bool isFiskal);
    // The record of a return; its command is the return receipt's task.
    static TransactionInfo returnSale(const Transfer &t, const SettingsStore::Values &s);
    // The slip of a transfer, closed by the fiscal details once the receipt has its fiscal mark.
    static QString slipHtml(const Transfer &t, const SettingsStore::Values &s, const QString &fMark,
                            const QString &fNum);
};
