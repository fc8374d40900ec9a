/*
 * Rewrites XML text before QDomDocument parses it: line ends become line feeds, forbidden control
 * characters become spaces, and then numeric character references are scanned. Only the references
 * that need a change are rewritten, and the result is built from the untouched spans between them.
 */
#include "base/xmlcontent.h"

#include <QDomDocument>
#include <QRegularExpression>

namespace {
bool forbidden(uint code)
{
    return code < 0x20 && code != 0x09 && code != 0x0A && code != 0x0D;
}
} // namespace

QString XmlContent::normalized(const QString &text)
{
    QString result = text;
    // CR LF is replaced first so that it becomes one line feed, not two.
    if (result.contains(QLatin1Char('\r'))) {
        result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    for (QChar &c : result) {
        if (forbidden(c.unicode()))
            c = QLatin1Char(' ');
    }
    // Without a reference, the passes below have nothing to change.
    if (!result.contains(QLatin1String("&#")))
        return result;
    // "]" written as a reference and followed by "]>" is well-formed text, but Qt 6's reader
    // takes the three for the end of a CDATA section and refuses the document.
    if (result.contains(QLatin1String("]>"))) {
        static const QRegularExpression bracket(
                QStringLiteral("(&#(?:[xX]0*5[dD]|0*93);\\])>"));
        result.replace(bracket, QStringLiteral("\\1&gt;"));
    }
    static const QRegularExpression reference(
            QStringLiteral("&#(?:[xX]([0-9A-Fa-f]{1,8})|([0-9]{1,10}));"));
    QString out;
    out.reserve(result.size());
    int copied = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(result);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        // Ten decimal digits can exceed uint, so toUInt fails and the reference stays as written.
        const uint code = match.capturedLength(1) > 0 ? match.captured(1).toUInt(&ok, 16)
                                                      : match.captured(2).toUInt(&ok, 10);
        const bool beyondPlane = ok && code > 0xFFFF && code <= 0x10FFFF;
        // References to allowed characters inside the plane are left untouched.
        if (!ok || (!forbidden(code) && !beyondPlane))
            continue;
        out.append(result.constData() + copied, int(match.capturedStart()) - copied);
        if (beyondPlane) {
            const char32_t character = code;
            out.append(QString::fromUcs4(&character, 1));
        } else {
            // For example, "&#1;" becomes "&#32;", a space.
            out.append(QLatin1String("&#32;"));
        }
        copied = int(match.capturedEnd());
    }
    // A rewritten match always ends past offset 0, so zero means nothing was changed.
    if (copied == 0)
        return result;
    out.append(result.constData() + copied, int(result.size()) - copied);
    return out;
}

bool XmlContent::parse(QDomDocument &doc, const QString &text)
{
    return bool(doc.setContent(normalized(text)));
}
