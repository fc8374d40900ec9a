#include "base/inputlimits.h"

#include "base/texts.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {
using Refusal = InputLimits::Refusal;

// The text the tags are counted in. A byte document is read with its zero bytes left out, so
// that the markup of UTF-16 and UTF-32 reads as it does in the single-byte encodings.
QString unitsOf(const QString &text)
{
    return text;
}

QString unitsOf(QByteArray bytes)
{
    bytes.replace('\0', QByteArray());
    return QString::fromLatin1(bytes);
}

// Past the next `terminator` from `from`; the end of the text when there is none.
int after(const QString &text, int from, const char *terminator)
{
    const int at = text.indexOf(QLatin1String(terminator), from);
    return at < 0 ? text.size() : at + int(qstrlen(terminator));
}

// Past the '>' that ends a tag or a declaration, quoted text skipped and, in a declaration,
// its bracketed internal subset; the end of the text when there is none.
int afterMarkup(const QString &text, int from, bool declaration = false)
{
    QChar quote;
    int brackets = 0;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (declaration && c == QLatin1Char('[')) {
            ++brackets;
        } else if (declaration && c == QLatin1Char(']')) {
            brackets = std::max(0, brackets - 1);
        } else if (c == QLatin1Char('>') && brackets == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The nesting a lenient parser could build, counted from the tags alone: every start tag that is
// not closed at once opens a level, every end tag closes one; comments, character data,
// processing instructions, declarations and quoted text are skipped. Stops past the limit.
int tagDepth(const QString &text)
{
    int depth = 0;
    int deepest = 0;
    int i = text.indexOf(QLatin1Char('<'));
    while (i >= 0 && i < text.size()) {
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = after(text, i + 4, "-->");
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            i = after(text, i + 9, "]]>");
        } else if (rest.startsWith(QLatin1String("<?"))) {
            i = after(text, i + 2, "?>");
        } else if (rest.startsWith(QLatin1String("<!"))) {
            i = afterMarkup(text, i + 2, true);
        } else if (rest.startsWith(QLatin1String("</"))) {
            depth = std::max(0, depth - 1);
            i = afterMarkup(text, i + 2);
        } else {
            const int end = afterMarkup(text, i + 1);
            const bool closed = end - 2 > i && text.at(end - 1) == QLatin1Char('>')
                    && text.at(end - 2) == QLatin1Char('/');
            if (!closed && ++depth > deepest) {
                deepest = depth;
                if (deepest > InputLimits::maxDepth)
                    break;
            }
            i = end;
        }
        i = text.indexOf(QLatin1Char('<'), i);
    }
    return deepest;
}

// The nesting as the stream reader, a conforming parser, reads it, entities expanded. Where it
// gives up on a document the DOM's more lenient parser may read on, so the tags are counted
// without a parser; and a document of its own entities whose reading broke off cannot be
// measured at all.
template<typename Document>
Refusal depthOf(const Document &document)
{
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    bool ownEntities = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > InputLimits::maxDepth)
                return Refusal::TooDeep;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            ownEntities = ownEntities || !reader.entityDeclarations().isEmpty();
            break;
        default:
            break;
        }
    }
    if (!reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return Refusal::None;
    if (ownEntities)
        return Refusal::TooDeep;
    return tagDepth(unitsOf(document)) > InputLimits::maxDepth ? Refusal::TooDeep : Refusal::None;
}
} // namespace

InputLimits::Refusal InputLimits::ofSize(qint64 size)
{
    return size > maxSize ? Refusal::TooLarge : Refusal::None;
}

InputLimits::Refusal InputLimits::ofXml(const QByteArray &document)
{
    if (ofSize(document.size()) != Refusal::None)
        return Refusal::TooLarge;
    return depthOf(document);
}

InputLimits::Refusal InputLimits::ofXml(const QString &document)
{
    if (ofSize(document.size()) != Refusal::None)
        return Refusal::TooLarge;
    return depthOf(document);
}

QString InputLimits::reason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::TooLarge:
        return Texts::fileTooLarge(int(maxSize / (1024 * 1024)));
    case Refusal::TooDeep:
        return Texts::xmlTooDeep(maxDepth);
    case Refusal::None:
        break;
    }
    return QString();
}
