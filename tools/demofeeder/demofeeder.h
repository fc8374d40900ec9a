#pragma once

#include "transferdbbuilder.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Keeps a demo desk busy: prepares the transfer database and the workspace, then appends one
// Unistream transfer or drops one Contact task file into the shared folder at every tick, in
// turn, the way the operator programs would while the cashier works.
class DemoFeeder : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString server; // empty: embedded
        QString database;
        QString user;
        QString password;
        QString sharedFolder;
        int intervalMs = 15000;
        int count = 0; // operations to feed; 0 means until stopped
    };

    explicit DemoFeeder(const Options &options, QObject *parent = nullptr);

    // Attaches to the transfer database, or creates it with the reference data and
    // `initialTransfers` transfers when there is none yet.
    bool prepareDatabase(int initialTransfers);
    // Writes the workspace's settings file unless one is there: the shared folder, the
    // transfer database, automatic fiscal and slip printing, the slip's details.
    bool prepareWorkspace(const QString &workspace);

    // Feeds a Contact file at once, then one operation per interval.
    void start();

signals:
    void finished();

private:
    void tick();
    bool addTransfer();
    bool dropContactFile();

    Options m_options;
    TransferDbBuilder m_builder;
    QTimer m_timer;
    int m_fed = 0;
    qint64 m_nextReference = 0;
};
