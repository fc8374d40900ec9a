#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What to measure, on how much, how often.
struct BenchOptions
{
    // The measurements that can be chosen one by one.
    static const QStringList measurementNames;

    int runs = 3;
    int transfers = 10000; // the transfer database of the catch-up
    int commits = 1000; // the single-row commit loop
    int drops = 100; // Contact files, one every interval
    int answers = 100; // answers, one every interval
    int intervalMs = 250; // between drops and between answers
    int idleSeconds = 60; // each idle measurement
    int smallJournal = 10000;
    int bigJournal = 1000000;
    int stallLimitMs = 20000; // a GUI stall is ended after this long
    int hangMs = 20000; // a hanging transfer database holds each attach this long
    QString server = QStringLiteral("127.0.0.1"); // the FireBird server
    QSet<QString> measurements; // empty: all
    bool keep = false; // keep the work folder and the log
    bool quick = false;

    bool wants(const QString &measurement) const
    {
        return measurements.isEmpty() || measurements.contains(measurement);
    }

    // Reads the command line; false, with the message for the user, when it is not usable
    // (help and version are also "false", with an empty message and exitCode 0).
    bool parse(const QStringList &arguments, QString *message, int *exitCode);
};
