#pragma once

#include <QString>

// A tool tip that shows its text as it is. Qt draws a tool tip as rich text when its first line
// looks like markup, so a name or a number from outside ("<img src=x width=900>") would be drawn
// as a picture; such a text is given escaped, in a paragraph that keeps its lines and blanks.
class PlainToolTip
{
public:
    // text itself when Qt would show it as plain text anyway, otherwise the markup that shows it.
    static QString of(const QString &text);
};
