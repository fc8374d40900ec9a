#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The export read back the way a spreadsheet reads it: UTF-8 after an optional byte-order mark,
// ";" between fields, CRLF between records, quoted fields with doubled quotes inside.
class CsvReader
{
public:
    // Every record with its fields as the spreadsheet gets them; empty with error set when the
    // text is not well-formed CSV.
    static QList<QStringList> parse(const QByteArray &bytes, QString *error = nullptr);
    static QList<QStringList> parseFile(const QString &path, QString *error = nullptr);
};
