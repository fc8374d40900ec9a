#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the command line asks of the program: to run, to say only its version or its options, or
// to export the journal's operations of a range of dates to a CSV file. Anything but running
// starts no window and takes no lock, so it works beside a running copy and on a machine without
// a display.
class CommandLine
{
public:
    // Wrong: the program's own option with a value it cannot use (exit code 1). Unknown: an
    // option that is neither the program's nor Qt's own, or a stray argument (exit code 2, the
    // usage on standard error).
    enum class Action { Run, Version, Help, Export, Wrong, Unknown };

    static constexpr int unknownExitCode = 2;

    // Whether argv asks for anything but the window; a plain look, before any application
    // object exists.
    static bool asksForText(int argc, char *argv[]);
    // The arguments as the application object gives them (the program's name first). Qt's own
    // options (-platform, -style, …) are left to Qt; any other is refused.
    static CommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    // What Version, Help and Unknown print, ending in a line break; for Wrong, what is wrong.
    QString text() const { return m_text; }
    // Export: --export FROM TO FILE [--force], dates as yyyy-MM-dd, both included.
    QDate exportFrom() const { return m_from; }
    QDate exportTo() const { return m_to; }
    QString exportFile() const { return m_file; }
    // Whether an existing FILE may be replaced.
    bool exportForce() const { return m_force; }

    // "Ostrel 1.0.0": the project version the update check compares as well.
    static QString versionText();

private:
    Action m_action = Action::Run;
    QString m_text;
    QDate m_from;
    QDate m_to;
    QString m_file;
    bool m_force = false;
};
