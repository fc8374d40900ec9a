#pragma once

#include <QString>

class QDomDocument;

// Reads the XML of other programs the same way whichever Qt the program is built with.
// - XML 1.0 admits no C0 control character but tab, line feed and carriage return, written or as
//   a character reference; Qt 5's parser took them, Qt 6's refuses the whole document. The
//   operators' files have always been taken with such a character read as a space (the
//   receipts blank every control anyway), so they are blanked before parsing.
// - A written CR LF or CR is one line feed to an XML parser; Qt 6's follows that rule, Qt 5's
//   kept the CR. Both are given line feeds.
// - Qt 5's parser cuts a reference to a character beyond the Basic Multilingual Plane ("&#x1F600;")
//   to its low 16 bits; Qt 6's reads it whole. Such a reference is given as the character itself.
// - Qt 6's parser refuses "]]>" in text when its first "]" is written as a reference ("&#93;]>"),
//   which XML allows and Qt 5 takes; the ">" is given as "&gt;", the same text to both.
class XmlContent
{
public:
    // The text with written line ends made line feeds, every forbidden control character and
    // every reference to one replaced by a space, a reference beyond the Basic Multilingual Plane
    // replaced by its character, and "&#93;]>" written "&#93;]&gt;".
    static QString normalized(const QString &text);
    // doc.setContent() of that text.
    static bool parse(QDomDocument &doc, const QString &text);
};
