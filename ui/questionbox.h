#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The program's questions and notices in a real message box. A question with a "No" answers
// "No" to Enter: every question here leads to something that cannot be taken back (a second
// fiscal receipt, a return, a Z report, closing, clearing the journal).
class QuestionBox
{
public:
    static QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon,
                                           const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons);
};
