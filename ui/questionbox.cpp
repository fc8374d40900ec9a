#include "ui/questionbox.h"

QMessageBox::StandardButton QuestionBox::ask(QWidget *parent, QMessageBox::Icon icon,
                                             const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (buttons.testFlag(QMessageBox::No))
        box.setDefaultButton(QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}
