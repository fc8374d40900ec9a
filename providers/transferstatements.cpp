/*
 * Builds the SQL texts the transfer reader sends, and unpacks the one BLOB that completedTexts()
 * returns. Each statement wraps the resource's detail statement as a derived table whose sixteen
 * columns are renamed c0 to c15 by position. completedNumbers() and completedTexts() share
 * completedResource() and the same ORDER BY c0 ROWS limit, so both pick the same transfers.
 * unpackTexts() then gives back the texts keyed by the number in c0, so a caller can pair them
 * with the rows of completedNumbers().
 */
#include "providers/transferstatements.h"

#include <QStringList>

namespace {
bool isTextColumn(int column)
{
    return column >= TransferStatements::firstText
            && column < TransferStatements::firstText + TransferStatements::textCount;
}

// These are positional names: the column list built by columnNames() renames whatever the resource
// calls its columns, so every statement here refers to them as c0 to c15.
QString columnName(int column)
{
    return QStringLiteral("c%1").arg(column);
}

QString columnNames()
{
    QStringList names;
    for (int i = 0; i < TransferStatements::columnCount; ++i)
        names << columnName(i);
    return names.join(QStringLiteral(", "));
}

// The resource's statement with its condition on the transfer number replaced by "completed
// after :from"; its columns and joins stay.
QString completedResource(const QString &resource, bool ofCashier)
{
    // Only the last WHERE is cut, so any earlier ones stay in place. With none found the result is
    // empty, and both callers then return an empty statement.
    const int where = resource.lastIndexOf(QLatin1String("WHERE"), -1, Qt::CaseInsensitive);
    if (where < 0)
        return QString();
    QString inner = resource.left(where)
            + QStringLiteral("WHERE t.transfer_id > :from AND t.transfer_status = 40");
    if (ofCashier)
        inner += QStringLiteral(" AND t.CASHIER = :cashier");
    return inner;
}

// A number written by completedTexts(), followed by ':'.
std::optional<int> readNumber(const QByteArray &packed, int &at)
{
    // With no colon left, ok stays false and the number is refused. On success at moves past the
    // colon: for example, at 0 in "12:..." gives 12 and leaves at at 3.
    const int colon = packed.indexOf(':', at);
    bool ok = false;
    const int value = colon < 0 ? 0 : packed.mid(at, colon - at).toInt(&ok);
    if (!ok)
        return std::nullopt;
    at = colon + 1;
    return value;
}
} // namespace

QString TransferStatements::detail(const QString &resource)
{
    QStringList columns;
    for (int i = 0; i < columnCount; ++i)
        columns << (isTextColumn(i) ? QStringLiteral("CAST(d.%1 AS BLOB SUB_TYPE BINARY)")
                                    : QStringLiteral("d.%1"))
                           .arg(columnName(i));
    return QStringLiteral("SELECT %1 FROM (%2) d (%3)")
            .arg(columns.join(QStringLiteral(", ")), resource, columnNames());
}

QString TransferStatements::completedNumbers(const QString &resource, bool ofCashier, int limit)
{
    const QString inner = completedResource(resource, ofCashier);
    if (inner.isEmpty())
        return QString();
    QStringList columns;
    // Only the six columns without text are kept, c0 to c4 and c15, ordered by c0 and cut to the
    // first limit rows.
    for (int i = 0; i < columnCount; ++i) {
        if (!isTextColumn(i))
            columns << QStringLiteral("d.") + columnName(i);
    }
    return QStringLiteral("SELECT %1 FROM (%2) d (%3) ORDER BY 1 ROWS %4")
            .arg(columns.join(QStringLiteral(", ")), inner, columnNames(), QString::number(limit));
}

QString TransferStatements::completedTexts(const QString &resource, bool ofCashier, int limit)
{
    const QString inner = completedResource(resource, ofCashier);
    if (inner.isEmpty())
        return QString();
    // Each row packs as its number and the separator, then for each text its byte count, the
    // separator and its bytes. A null text makes the whole concatenation null, which COALESCE
    // turns into the single dash. The byte count lets a text hold separators or dashes of its own.
    // For example, transfer 7 whose only text is the two bytes AB packs as 7:2:AB followed by nine
    // dashes.
    QStringList parts {QStringLiteral("CAST(d.c0 AS VARCHAR(11) CHARACTER SET OCTETS) || x'3A'")};
    for (int i = firstText; i < firstText + textCount; ++i)
        parts << QStringLiteral("COALESCE(CAST(OCTET_LENGTH(d.%1) AS VARCHAR(11) CHARACTER SET "
                                "OCTETS) || x'3A' || CAST(d.%1 AS BLOB SUB_TYPE BINARY), x'2D')")
                         .arg(columnName(i));
    // The inner ORDER BY and ROWS match completedNumbers(). LIST joins the rows with no separator,
    // since each record's end is known once its ten texts have been read.
    return QStringLiteral("SELECT CAST(LIST(p.r, '') AS BLOB SUB_TYPE BINARY) FROM "
                          "(SELECT %1 AS r FROM (%2) d (%3) ORDER BY d.c0 ROWS %4) p")
            .arg(parts.join(QStringLiteral(" || ")), inner, columnNames(), QString::number(limit));
}

std::optional<QHash<int, QList<QVariant>>> TransferStatements::unpackTexts(const QByteArray &packed)
{
    // An empty BLOB gives an empty map, not none. A later record with the same number replaces the
    // earlier one.
    QHash<int, QList<QVariant>> byTransfer;
    int at = 0;
    while (at < packed.size()) {
        const std::optional<int> id = readNumber(packed, at);
        if (!id)
            return std::nullopt;
        QList<QVariant> texts;
        // A record must close with exactly ten texts. Ending too soon, a length past the end or an
        // unreadable number refuses the whole BLOB.
        while (texts.size() < textCount && at < packed.size()) {
            if (packed.at(at) == '-') {
                texts << QVariant();
                ++at;
                continue;
            }
            const std::optional<int> length = readNumber(packed, at);
            if (!length || *length < 0 || at + *length > packed.size())
                return std::nullopt;
            texts << QVariant(packed.mid(at, *length));
            at += *length;
        }
        if (texts.size() != textCount)
            return std::nullopt;
        byTransfer.insert(*id, texts);
    }
    return byTransfer;
}
