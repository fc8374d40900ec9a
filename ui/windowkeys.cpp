/*
 * Assigns keyboard shortcuts to the main window's actions by object name and renames the two menus
 * found by object name. It copies tool bar commands into the cash menu and the journal commands
 * into the control menu, then appends each key to its action's tool tip. A lookup that finds
 * nothing is skipped, so a form lacking an action or a menu still gets the rest.
 */
#include "ui/windowkeys.h"

#include "base/texts.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

namespace {
struct Key
{
    const char *action;
    const char *shortcut;
};

// F9, F5 and Ctrl+A were there before and stay.
const Key keys[] = {
        {"actionPrintFiskalCheck", "Ctrl+P"},
        {"actionPrintReturnCheck", "Ctrl+R"},
        {"actionCopyPrint", "Ctrl+K"},
        {"action_printOnCheckPrinter", "Ctrl+L"},
        {"action_XReport", "Ctrl+Shift+X"},
        {"action_ZReport", "Ctrl+Shift+Z"},
        {"action_NewSession", "Ctrl+Shift+N"},
        {"action_autoSlipCheck", "Ctrl+Shift+L"},
        {"actionAbout", "F1"},
        {"action_3", "Ctrl+Q"},
};

// The tool bar's commands that no menu of the form holds, in the Касса menu's order.
const char *const cashCommands[] = {"actionPrintFiskalCheck",
                                    "actionCopyPrint",
                                    "actionPrintReturnCheck",
                                    "action_printOnCheckPrinter",
                                    nullptr,
                                    "action_NewSession",
                                    nullptr,
                                    "actionAutoCheck",
                                    "action_autoSlipCheck"};
} // namespace

void WindowKeys::apply(QMainWindow *window, const QList<QAction *> &journal)
{
    const auto action = [window](const char *name) {
        return window->findChild<QAction *>(QString::fromLatin1(name));
    };
    for (const Key &key : keys) {
        if (QAction *a = action(key.action))
            a->setShortcut(QKeySequence(QString::fromLatin1(key.shortcut)));
    }
    auto *control = window->findChild<QMenu *>(QStringLiteral("menu"));
    auto *cash = window->findChild<QMenu *>(QStringLiteral("menu_2"));
    // Both menus must exist; otherwise neither is renamed or filled, while the shortcuts above and
    // the tool tips below are still set.
    if (control && cash) {
        control->setTitle(Texts::controlMenu());
        cash->setTitle(Texts::cashMenu());
        cash->addSeparator();
        // A null entry in cashCommands stands for a separator.
        for (const char *name : cashCommands) {
            if (!name)
                cash->addSeparator();
            else if (QAction *a = action(name))
                cash->addAction(a);
        }
        // Inserting each one before the menu's first original entry keeps the journal commands in
        // their given order at the top. On an empty menu value(0) is null, and insertAction then
        // appends.
        QAction *first = control->actions().value(0);
        for (QAction *a : journal)
            control->insertAction(first, a);
        control->insertSeparator(first);
    }
    // A tool tip names its key, as the menu entry does.
    for (QAction *a : window->findChildren<QAction *>()) {
        // Actions without a key, and actions that open a submenu, keep their tool tip as it is.
        if (a->shortcut().isEmpty() || a->menu())
            continue;
        // NativeText writes the key as the platform does; for example, a tool tip "Print" with
        // Ctrl+P becomes "Print (Ctrl+P)".
        a->setToolTip(QStringLiteral("%1 (%2)").arg(
                a->toolTip(), a->shortcut().toString(QKeySequence::NativeText)));
    }
}
