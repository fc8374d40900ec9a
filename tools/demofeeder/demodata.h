#pragma once

#include "transferdbbuilder.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// Sample operations of a small money-transfer desk: Unistream transfers of several cashiers in
// roubles, dollars and euros between Russia and its neighbours, and Contact operations as the
// Contact operator program leaves them (one Windows-1251 XML file each). Everything follows
// from the number given, so a test can ask for the same operation again.
class DemoData
{
public:
    struct ContactOperation
    {
        qint64 reference = 0; // trnReference: numeric, it becomes the journal's tr_id
        QDate date;
        QString amount; // "3000.00", in `currency`
        QString currency;
        QString fee;  // RsbFeesLocal
        QString rate; // trnRate, "1.00" for roubles
        QString clientCurrency;
        QString reason;
        QString pickupPointName;
        QString additionalInfo;
        QString senderName;
        QString senderLastName;
        QString senderMiddleName;
        QString senderCountry;
        QString receiverName;
        QString receiverLastName;
        QString receiverMiddleName;
        QString receiverCountry;
        QString controlNumber; // ID
    };

    // Three currencies, eight countries with a region and banks each, three cashiers.
    static bool addReferenceData(TransferDbBuilder &builder);
    // A completed transfer; banks, currencies and cashiers of addReferenceData().
    static TransferDbBuilder::Transfer transfer(int id, const QDate &date = QDate::currentDate());
    static int cashierCount() { return 3; }

    static ContactOperation contactOperation(qint64 reference,
                                             const QDate &date = QDate::currentDate());
    // The task file's bytes: Windows-1251 XML, root RESPONSE, CR LF line ends.
    static QByteArray contactXml(const ContactOperation &operation);
    // "contact-<reference>.xml"
    static QString contactFileName(const ContactOperation &operation);
    // Writes the task file whole: under a temporary name first, renamed when complete, so that
    // Ostrel never reads half a file. False (with the reason logged) on failure.
    static bool writeContactFile(const QString &folder, const ContactOperation &operation);
};
