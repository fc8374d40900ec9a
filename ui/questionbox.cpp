/*
 * Shows a modal message box whose text is plain unless rich() marked it, with No as the default
 * button whenever No is offered. rich() and isRich() agree through one shared prefix.
 */
#include "ui/questionbox.h"

namespace {
// Qt's own sign of rich text, which no text of ours begins with otherwise.
const QString richStart = QStringLiteral("<qt>");
} // namespace

QMessageBox::StandardButton QuestionBox::ask(QWidget *parent, QMessageBox::Icon icon,
                                             const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Choosing plain text here, rather than Qt's automatic guess, keeps text from outside such as
    // "<b>" shown exactly as typed.
    box.setTextFormat(isRich(text) ? Qt::RichText : Qt::PlainText);
    if (buttons.testFlag(QMessageBox::No))
        box.setDefaultButton(QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}

QString QuestionBox::rich(const QString &html)
{
    return richStart + html + QStringLiteral("</qt>");
}

bool QuestionBox::isRich(const QString &text)
{
    return text.startsWith(richStart);
}
