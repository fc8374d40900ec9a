#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

// Notes every print task that appears in a folder, with the moment (BenchClock) it was first
// seen and its content as it was then. Looks at every change notice of the folder, and every
// 20 ms in case notices were merged.
class TaskWatcher : public QObject
{
    Q_OBJECT
public:
    struct Task
    {
        QString name;
        double seenMs = 0.0;
        QByteArray content; // empty when it was gone before it could be read
    };

    explicit TaskWatcher(const QString &folder, QObject *parent = nullptr);

    // Starts watching; tasks there already are not new.
    void start();
    // The new tasks in the order they were seen.
    const QList<Task> &tasks() const { return m_tasks; }
    QString folder() const { return m_folder; }

    static bool isSlip(const Task &task);

public slots:
    void look();

private:
    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_poll;
    QSet<QString> m_known;
    QList<Task> m_tasks;
};
