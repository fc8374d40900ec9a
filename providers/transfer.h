#pragma once

#include <QDate>
#include <QString>

// One transfer of the Unistream operator program as the receipts show it, its texts decoded.
struct Transfer
{
    qint32 id = 0;
    double amount = 0.0;
    bool amountNull = false; // the database holds no amount
    QString amountText; // the amount as the receipt prints it, "1500" or "1234.29"
    double commission = 0.0; // 0 for a NULL commission
    QString commissionText;
    int type = 0;
    QString currency;
    QString countryFrom;
    QString senderFirstName;
    QString senderMiddleName;
    QString senderLastName;
    QString countryTo;
    QString receiverFirstName;
    QString receiverMiddleName;
    QString receiverLastName;
    QString alterControl;
    int date = 0; // days since 30 December 1899, the operator program's calendar

    QDate transferDate() const { return QDate(1899, 12, 30).addDays(date); }
};
