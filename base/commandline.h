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
    enum class Action { Run, Version, Help, Export, Wrong };

    // Whether argv asks for anything but the window; a plain look, before any application
    // object exists.
    static bool asksForText(int argc, char *argv[]);
    // The arguments as the application object gives them (the program's name first). Options
    // the program does not know are left to Qt's own (-platform, -style).
    static CommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    // What Version and Help print, ending in a line break; for Wrong, what is wrong.
    QString text() const { return m_text; }
    // Export: --export FROM TO FILE, dates as yyyy-MM-dd, both included.
    QDate exportFrom() const { return m_from; }
    QDate exportTo() const { return m_to; }
    QString exportFile() const { return m_file; }

    // "Ostrel 1.0.0": the project version the update check compares as well.
    static QString versionText();

private:
    Action m_action = Action::Run;
    QString m_text;
    QDate m_from;
    QDate m_to;
    QString m_file;
};
