#pragma once

#include <QList>

class QAction;
class QMainWindow;

// The keyboard of the main window: a shortcut for every command of the tool bar and the menus,
// shown in its menu entry and its tool tip; mnemonics for the menus; every command of the tool
// bar in a menu as well, so that a day's work needs no mouse. The reports and the new shift take
// Ctrl+Shift, so that no slip of a finger starts them.
class WindowKeys
{
public:
    // journal: the search bar's commands, added to the Управление menu.
    static void apply(QMainWindow *window, const QList<QAction *> &journal);
};
