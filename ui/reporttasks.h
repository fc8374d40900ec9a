#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

class SettingsStore;

// The register's own tasks the window sends: the X report, the Z report and a new shift. They
// go straight into the shared folder, never a cashier's sub-folder, written by a thread of
// their own in the order asked: a slow or vanished share never freezes the window. A task that
// is not there is an alert: otherwise the cashier takes the report for done.
class ReportTasks : public QObject
{
    Q_OBJECT
public:
    enum class Kind { XReport, ZReport, NewShift };
    Q_ENUM(Kind)

    explicit ReportTasks(SettingsStore &settings, QObject *parent = nullptr);
    // Waits for the tasks asked for: none is lost by closing the window.
    ~ReportTasks() override;

    // Queues the task; sent() or alert() tells how it went.
    void send(Kind kind);

signals:
    void sent(ReportTasks::Kind kind);
    void alert(QString text);

private:
    // True when the task was written whole; otherwise alert() has said why. Writer thread.
    bool write(Kind kind);

    SettingsStore &m_settings;
    QThreadPool m_writer;
};
