#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program: to run, or only to say its version or its options.
// Asking for either starts no window and takes no lock, so it works beside a running copy and
// on a machine without a display.
class CommandLine
{
public:
    enum class Action { Run, Version, Help };

    // Whether argv asks for text only; a plain look, before any application object exists.
    static bool asksForText(int argc, char *argv[]);
    // The arguments as the application object gives them (the program's name first). Options
    // the program does not know are left to Qt's own (-platform, -style).
    static CommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    // What Version and Help print, ending in a line break.
    QString text() const { return m_text; }

    // "Ostrel 1.0.0": the project version the update check compares as well.
    static QString versionText();

private:
    Action m_action = Action::Run;
    QString m_text;
};
