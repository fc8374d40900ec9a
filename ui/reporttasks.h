#pragma once

#include <QObject>
#include <QString>

class SettingsStore;

// The register's own tasks the window sends: the X report, the Z report and a new shift. They
// go straight into the shared folder, never a cashier's sub-folder. A task that is not there
// is an alert: otherwise the cashier takes the report for done.
class ReportTasks : public QObject
{
    Q_OBJECT
public:
    enum class Kind { XReport, ZReport, NewShift };

    explicit ReportTasks(SettingsStore &settings, QObject *parent = nullptr);

    // True when the task was written whole; otherwise alert() has said why.
    bool send(Kind kind);

signals:
    void alert(QString text);

private:
    SettingsStore &m_settings;
};
