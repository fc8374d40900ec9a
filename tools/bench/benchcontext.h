#pragma once

#include "benchlog.h"
#include "benchoptions.h"
#include "benchworld.h"
#include "resulttable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

// What every phase of the benchmark shares: the options, the table the figures go to, the log,
// the transfer database and the folder the phases make their worlds in.
struct BenchContext
{
    BenchContext(const BenchOptions &options, ResultTable &table, BenchLog &log,
                 const QString &root)
        : options(options)
        , table(table)
        , log(log)
        , root(root)
    { }

    const BenchOptions &options;
    ResultTable &table;
    BenchLog &log;
    QString root;
    QString transferServer; // srvDB of the settings
    QString transferDb; // pathDB of the settings; empty when none was made
    int transfersInDb = 0;
    QStringList problems; // why a figure is missing, for the user
    QStringList notes; // what the user should know about a figure
    QList<double> pollIntervals; // between transfer-database scans, every session pooled

    // The intervals between the transfer scans the log saw from fromMs to toMs.
    void notePollIntervals(double fromMs, double toMs)
    {
        const QList<double> scans = log.transferScans(fromMs, toMs);
        for (int i = 1; i < scans.size(); ++i)
            pollIntervals << scans.at(i) - scans.at(i - 1);
    }

    // A line of progress for the user, on standard error.
    void say(const QString &text) const
    {
        QTextStream err(stderr);
        err << text << Qt::endl;
    }

    // A world for one phase, under root.
    BenchWorld world(const QString &name) const
    {
        return BenchWorld(root + QLatin1Char('/') + name);
    }

    // The settings of a desk of the demo: the world's shared folder, the transfer database with
    // its resume point, the cashier's automatic switches and the slip's details.
    QList<QPair<QString, QVariant>> settings(const BenchWorld &world, int startSlipNum,
                                             bool autoCheck, bool autoSlip) const
    {
        return {{QStringLiteral("Base/path"), world.shared()},
                {QStringLiteral("Base/srvDB"), transferServer},
                {QStringLiteral("Base/pathDB"), transferDb},
                {QStringLiteral("Base/startSlipNum"), startSlipNum},
                {QStringLiteral("Base/userId"), 0},
                {QStringLiteral("Slip/autoCheck"), autoCheck},
                {QStringLiteral("Slip/comission"), 1},
                {QStringLiteral("Slip/comissionContact"), 1},
                {QStringLiteral("SlipPrint/IsAutoSlip"), autoSlip},
                {QStringLiteral("SlipPrint/User"), QStringLiteral("ООО Проверка")},
                {QStringLiteral("SlipPrint/INN"), QStringLiteral("7700000000")},
                {QStringLiteral("SlipPrint/SNKKT"), QStringLiteral("0000000000000001")}};
    }
};
