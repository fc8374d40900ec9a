#pragma once

#include "journal/deskhealth.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

class AnswerScanner;
class SettingsStore;

// Gathers what the health line shows, and tells the window when any of it changed: the transfer
// part from the thread that scans the transfer database, the rest from the worker thread. The
// shared folder is looked at every pass; a file is written there to prove it takes writes when
// the folder changes, when it comes back, and once a minute.
class HealthWatch : public QObject
{
    Q_OBJECT
public:
    explicit HealthWatch(QObject *parent = nullptr);

    void setProbeInterval(int ms) { m_probeMs = ms; }

    // The end of a transfer scan: empty when the database was read through. Any thread; tells
    // the window at once.
    void transfersScanned(const QString &error);
    // The end of a pass, after settings read it; answers is null when the settings file could
    // not be read and the pass did nothing else. Tells the window of what changed.
    // folderStopped: why the worker stopped using the shared folder; it is then not written to.
    void passDone(const SettingsStore &settings, const AnswerScanner *answers,
                  const QString &folderStopped = QString());
    // The newest copy of the journal and why the latest one failed.
    void backupKnown(const QDateTime &at, const QString &path, const QString &error);

    // Why folder cannot take a print task; empty when it can. probe writes a file to be sure.
    static QString folderProblem(const QString &folder, bool probe);

signals:
    void changed(const DeskHealth &health);

private:
    // Why the folder cannot take tasks now; empty when it can.
    QString checkFolder(const QString &folder, const QString &stopped);
    // Under m_mutex.
    void publish();

    // Guards m_health and what was told: both threads write their parts and tell.
    QMutex m_mutex;
    DeskHealth m_health; // its folder part is written by the worker thread alone
    DeskHealth m_told;
    bool m_everTold = false;
    int m_probeMs = 60000;
    QElapsedTimer m_sinceProbe; // worker thread
};
