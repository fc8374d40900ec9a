#pragma once

#include <QString>

// Values from outside as a receipt shows them: bounded in length, counted and cut on whole
// characters, decoded from the transfer database's code page.
class ReceiptText
{
public:
    // The longest value from outside a receipt shows, in characters.
    static constexpr int maxValueLength = 256;
    static const QString cutMark;
    // A value from outside cut to maxValueLength characters, the last of them the cut mark;
    // a shorter one comes back unchanged. Cut on whole characters.
    static QString bounded(const QString &value);
    // The first character of a name, whole even outside the Basic Multilingual Plane.
    static QString initial(const QString &name);
    // The number of characters of a text, a surrogate pair counting one.
    static int characters(const QString &text);
    // Where the character after the one at i begins: a surrogate pair is one character.
    static int nextCharacter(const QString &text, int i);

    static QString fromWin1251(const QString &text);
    static QString transferTypeName(int type);
};
