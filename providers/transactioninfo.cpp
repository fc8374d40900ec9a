/*
 * Registers TransactionInfo under its type name for queued signals.
 */
#include "providers/transactioninfo.h"

void TransactionInfo::registerMetaType()
{
    qRegisterMetaType<TransactionInfo>("TransactionInfo");
}
