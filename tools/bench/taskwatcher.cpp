/*
 * Keeps a set of task names already seen, seeded by start() with what the folder holds, and a list
 * of new tasks. look(), run by both the 20 ms timer and the folder's change notices, reads each
 * unseen print-*.txt once.
 */
#include "taskwatcher.h"

#include "benchclock.h"

#include <QDir>
#include <QFile>

TaskWatcher::TaskWatcher(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &TaskWatcher::look);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TaskWatcher::look);
}

void TaskWatcher::start()
{
    const QStringList names
            = QDir(m_folder).entryList({QStringLiteral("print-*.txt")}, QDir::Files);
    for (const QString &name : names)
        m_known.insert(name);
    m_watcher.addPath(m_folder);
    m_poll.start();
}

bool TaskWatcher::isSlip(const Task &task)
{
    return task.content.contains("printSlip;");
}

void TaskWatcher::look()
{
    const double now = BenchClock::nowMs();
    const QStringList names
            = QDir(m_folder).entryList({QStringLiteral("print-*.txt")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (m_known.contains(name))
            continue;
        m_known.insert(name);
        QFile file(m_folder + QLatin1Char('/') + name);
        // Every task found in one look gets that look's time, and a name is noted only once even
        // if its file is later rewritten.
        Task task {name, now, QByteArray()};
        if (file.open(QIODevice::ReadOnly))
            task.content = file.readAll();
        m_tasks << task;
    }
}
