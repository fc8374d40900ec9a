#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The program's questions and notices in a real message box. A question with a "No" answers
// "No" to Enter: every question here leads to something that cannot be taken back (a second
// fiscal receipt, a return, a Z report, closing, clearing the journal). A text is shown as it
// is, whatever it holds (names, numbers and paths from outside among it), unless rich() made it
// markup on purpose.
class QuestionBox
{
public:
    static QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon,
                                           const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons);
    // html marked as markup for ask(); every value from outside in it must be escaped.
    static QString rich(const QString &html);
    static bool isRich(const QString &text);
};
