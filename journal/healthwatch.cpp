#include "journal/healthwatch.h"

#include "base/texts.h"
#include "journal/answerscanner.h"
#include "journal/journalstore.h"
#include "settings/settingsstore.h"

#include <QDebug>
#include <QFileInfo>
#include <QTemporaryFile>

HealthWatch::HealthWatch(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<DeskHealth>();
}

void HealthWatch::transfersScanned(const QString &error)
{
    QMutexLocker lock(&m_mutex);
    m_health.transfersChecked = true;
    m_health.transfersError = error;
    if (error.isEmpty())
        m_health.lastScan = QDateTime::currentDateTime();
    publish();
}

void HealthWatch::passDone(const SettingsStore &settings, const AnswerScanner *answers,
                           const QString &folderStopped)
{
    // The files are looked at outside the lock: a slow share does not hold up the transfer part.
    const QString settingsFile = SettingsStore::filePath();
    const QString settingsError = settings.readError();
    const bool settingsFound = QFileInfo::exists(settingsFile);
    const QString folder = answers ? settings.values().path : QString();
    const QString folderError = answers ? checkFolder(folder, folderStopped) : QString();

    QMutexLocker lock(&m_mutex);
    m_health.settingsChecked = true;
    m_health.settingsFile = settingsFile;
    m_health.settingsError = settingsError;
    m_health.settingsFound = settingsFound;
    m_health.journalFile = JournalStore::journalFile();
    m_health.journalError = JournalStore::refusal();
    if (answers) {
        m_health.waitingReceipts = answers->stillWaiting();
        m_health.oldestWaiting = answers->oldestWaiting();
        m_health.folderError = folderError;
        m_health.folderChecked = true;
        m_health.folder = folder;
    }
    publish();
}

void HealthWatch::backupKnown(const QDateTime &at, const QString &path, const QString &error)
{
    QMutexLocker lock(&m_mutex);
    m_health.lastBackup = at;
    m_health.lastBackupPath = path;
    m_health.backupError = error;
}

void HealthWatch::publish()
{
    if (m_everTold && m_health == m_told)
        return;
    m_told = m_health;
    m_everTold = true;
    // Told under the lock, so that the window hears the states in the order they were.
    emit changed(m_health);
}

QString HealthWatch::checkFolder(const QString &folder, const QString &stopped)
{
    // The file a write leaves for a moment wakes the register server and this worker: a folder
    // that took writes is written to again only after a while, one that did not at every pass.
    const bool probe = !m_health.folderChecked || folder != m_health.folder
            || !m_health.folderError.isEmpty() || !m_sinceProbe.isValid()
            || m_sinceProbe.hasExpired(m_probeMs);
    if (probe)
        m_sinceProbe.start();
    // A folder the worker stopped using gets no probe file either.
    const QString problem = stopped.isEmpty() ? folderProblem(folder, probe) : stopped;
    // The log hears of a change once, as the installer looks there first.
    if (problem != m_health.folderError || folder != m_health.folder) {
        if (!problem.isEmpty())
            qWarning().noquote() << "Общая папка не принимает задания:" << folder << problem;
        else if (m_health.folderChecked)
            qInfo().noquote() << "Общая папка снова принимает задания:" << folder;
    }
    return problem;
}

QString HealthWatch::folderProblem(const QString &folder, bool probe)
{
    if (folder.isEmpty())
        return Texts::folderNotSet();
    const QFileInfo info(folder);
    if (!info.exists())
        return Texts::folderAbsent();
    if (!info.isDir())
        return Texts::folderIsNoFolder();
    if (!info.isWritable())
        return Texts::folderNotWritable();
    if (!probe)
        return QString();
    // Not a task name: the register server takes only its own files.
    QTemporaryFile file(folder + QStringLiteral("/.ostrel-XXXXXX.probe"));
    if (!file.open())
        return Texts::folderProbeFailed(file.errorString());
    return QString();
}
