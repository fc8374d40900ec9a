/*
 * Returns tool tip text that Qt shows literally, escaping and wrapping only markup-like text.
 */
#include "ui/plaintooltip.h"

#include <QTextDocument>

QString PlainToolTip::of(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped()
            + QStringLiteral("</p>");
}
