#pragma once

// A small transfer database shared by the Unistream tests, opened embedded from the test's own
// temporary world.

#include "testworld.h"
#include "transferdbbuilder.h"

#include <QtTest>

namespace unistream {

// Banks: 100 in РОССИЯ, 200 in КИРГИЗИЯ, 300 in a region without country, 400 without region,
// 500 not in the table at all.
inline bool addReferenceData(TransferDbBuilder &db)
{
    return db.addCurrency(1, "RUB") && db.addCountry(1, "РОССИЯ")
           && db.addCountry(2, "КИРГИЗИЯ") && db.addRegion(10, 1) && db.addRegion(20, 2)
           && db.addRegion(30, QVariant()) && db.addBank(100, 10) && db.addBank(200, 20)
           && db.addBank(300, 30) && db.addBank(400, QVariant()) && db.addUser(5, "Сидорова А.");
}

// Иванов Иван Иванович in РОССИЯ sends 1500.00 + 15.00 to Петров Пётр Петрович in КИРГИЗИЯ.
inline TransferDbBuilder::Transfer transfer(int id, double amount = 1500.00,
                                            double commission = 15.00)
{
    TransferDbBuilder::Transfer t;
    t.id = id;
    t.cashier = 7;
    t.amount = amount;
    t.commission = commission;
    t.currencyId = 1;
    t.senderFirstName = "Иван";
    t.senderMiddleName = "Иванович";
    t.senderLastName = "Иванов";
    t.receiverFirstName = "Пётр";
    t.receiverMiddleName = "Петрович";
    t.receiverLastName = "Петров";
    t.alterControl = "1234567890";
    t.date = 45000;
    t.bankFrom = 100;
    t.bankTo = 200;
    return t;
}

inline QString dbPath(const TestWorld &world)
{
    return world.root() + "/transfers.fdb";
}

// Settings of an embedded transfer database in the world, the shared folder for the tasks, a
// short conditions text and a wide tape, so that whole task texts stay readable.
inline void writeSettings(const TestWorld &world,
                          const QList<QPair<QString, QVariant>> &more = {})
{
    QList<QPair<QString, QVariant>> values{{"Base/pathDB", dbPath(world)},
                                           {"Base/srvDB", ""},
                                           {"Base/path", world.shared()},
                                           {"Slip/yslovia", "Условие 1\nУсловие 2"},
                                           {"Slip/wideType", true},
                                           {"Slip/comission", 1},
                                           {"Slip/nalogNum", 4}};
    values << more;
    world.writeSettings(values);
}

inline QString readTask(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

inline QString textBlock(const QStringList &lines)
{
    QString block = "pm;";
    for (const QString &line : lines)
        block += line + "#kkm_br#";
    return block + ";";
}

} // namespace unistream

// Creates the world's transfer database with the reference data, or fails the test.
#define UNISTREAM_CREATE_DB(world, builder)                                                      \
    QVERIFY((world).isValid());                                                                  \
    TransferDbBuilder builder(QString(), unistream::dbPath(world));                              \
    QVERIFY2(builder.create(), qPrintable(builder.lastError()));                                 \
    QVERIFY2(unistream::addReferenceData(builder), qPrintable(builder.lastError()))
