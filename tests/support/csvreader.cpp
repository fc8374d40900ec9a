/*
 * Parses the export back into records one character at a time. The flag quoted marks being inside
 * quotes, and wasQuoted marks that the current field began with a quote, so after its closing
 * quote only ';' or CRLF may follow. Malformed text gives an empty list with error set; empty text
 * gives an empty list with no error.
 */
#include "csvreader.h"

#include <QFile>

QList<QStringList> CsvReader::parse(const QByteArray &bytes, QString *error)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QList<QStringList>();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || wasQuoted)
                return fail(QStringLiteral("a quote inside an unquoted field at %1").arg(i));
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(';')) {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == '\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else {
            if (wasQuoted)
                return fail(QStringLiteral("text after a closing quote at %1").arg(i));
            field += c;
        }
    }
    if (quoted)
        return fail(QStringLiteral("an unclosed quote"));
    // A final record with no CRLF is refused, as is a trailing ";" alone.
    if (!field.isEmpty() || !record.isEmpty())
        return fail(QStringLiteral("the last record has no CRLF"));
    return records;
}

QList<QStringList> CsvReader::parseFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return parse(f.readAll(), error);
}
