/*
 * Builds and runs the cashier's read-only statements over the transactions table: the search list,
 * the per-provider totals of a date range and the CSV export of that range. Every statement is
 * assembled from condition fragments whose "?" placeholders are bound positionally, so values are
 * appended to a list in exactly the order their fragments appear in the final SQL. listQuery only
 * prepares its statement; totals and csv run theirs through exec, which keeps the last error for
 * lastError(). The static helpers clean search text and make cells safe to quote in CSV.
 */
#include "journal/journalsearch.h"

#include "journal/searchindex.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace {
// The list's columns in the order the list reads them; keep any change in step with the code that
// reads the rows by position.
const QString listColumns = QStringLiteral(
        "id, provider, tr_id, alter_control, datetime, summa, fio_from_to, command, is_printed, "
        "fiskal_check_fname, fiskal_mark, fiskal_doc_id");

// ISO order (year-month-day) compares correctly as text against the datetime column, which holds
// text in the same order.
QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The date range's condition and its values.
QString rangeCondition(const QDate &from, const QDate &to, QVariantList *values,
                       const QString &column = QStringLiteral("datetime"))
{
    // Appends one value per placeholder, lower end first, so the caller must call it just where
    // the condition lands in its SQL. Returns an empty string, and appends nothing, when neither
    // date is valid.
    QStringList parts;
    if (from.isValid()) {
        parts << column + QStringLiteral(" >= ?");
        *values << dayText(from);
    }
    if (to.isValid()) {
        parts << column + QStringLiteral(" <= ?");
        *values << dayText(to);
    }
    return parts.join(QStringLiteral(" AND "));
}
// A number column's cell: its number, or, should the column hold a text, that text made inert.
QString numberField(const QVariant &value)
{
    // SQLite keeps whatever type a row was written with, so an integer column can still hand back
    // text; only real integer types are written bare, and any other type (a double included) goes
    // through csvText.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    default:
        return JournalSearch::csvText(value.toString());
    }
}
} // namespace

JournalSearch::JournalSearch(const QSqlDatabase &db)
    : m_db(db)
{ }

// Keeps the driver's error text for lastError(); it is cleared only by totals and csv at their
// start.
bool JournalSearch::exec(QSqlQuery &q)
{
    if (q.exec())
        return true;
    m_error = q.lastError().text();
    return false;
}

// Values are bound in this order: control number, transfer number, amount, name phrase or text,
// the index's id range, then the date range. This matches the placeholders, since the OR group
// comes before the range. For "12345" the group is alter_control OR tr_id=12345 OR summa=12345.0;
// for "12,50" it is alter_control OR summa=12.5; only text that is neither a number nor an amount
// is looked up as a name.
QSqlQuery JournalSearch::listQuery(const Query &query) const
{
    QStringList where;
    QVariantList values;
    const QString text = searchText(query.text);
    if (!text.isEmpty()) {
        // A number may be a transfer number, a control number or an amount; anything else a
        // control number or a part of a name.
        QStringList any = {QStringLiteral("alter_control = ?")};
        values << text;
        // At most 18 digits, so toLongLong below cannot overflow a qint64.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
        const bool whole = digits.match(text).hasMatch();
        if (whole) {
            any << QStringLiteral("tr_id = ?");
            values << text.toLongLong();
        }
        const bool decimal = isAmount(text);
        if (decimal) {
            any << QStringLiteral("summa = ?");
            // Commas are read as decimal points, so "12,50" binds 12.5.
            values << QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        }
        // A part of a name takes three letters at least: fewer would find half the journal.
        const QString phrase = SearchIndex::phrase(text);
        if (!whole && !decimal && !phrase.isEmpty()) {
            if (SearchIndex::exists(m_db)) {
                // The index gives its newest matches first and stops at the list's limit; with a
                // date range it is held to the ids of those dates instead, which the range's
                // own condition below then makes exact.
                QString names = QStringLiteral("SELECT rowid FROM journal_search WHERE "
                                               "journal_search MATCH ?");
                values << phrase;
                if (query.from.isValid() || query.to.isValid()) {
                    const std::optional<QPair<qint64, qint64>> ids
                            = idsOfRange(query.from, query.to);
                    names += QStringLiteral(" AND rowid BETWEEN ? AND ?");
                    // When the range has no rows, binding 1 and 0 gives BETWEEN 1 AND 0, which
                    // matches nothing, so the name condition then finds no row.
                    values << (ids ? ids->first : 1) << (ids ? ids->second : 0);
                } else {
                    // No range here, so only the newest listLimit ids are taken, in line with the
                    // outer LIMIT.
                    names += QStringLiteral(" ORDER BY rowid DESC LIMIT %1").arg(listLimit);
                }
                any << QStringLiteral("id IN (%1)").arg(names);
            } else {
                // An SQLite without FTS5: every name is read, and only Latin letters fold.
                any << QStringLiteral("instr(lower(fio_from_to), lower(?)) > 0");
                values << text;
            }
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    const QString range = rangeCondition(query.from, query.to, &values);
    if (!range.isEmpty())
        where << range;
    QSqlQuery q(m_db);
    // The first arg() fills %1 with the columns and %2 with the WHERE clause or nothing; the
    // second fills the remaining %3 with the limit.
    q.prepare(QStringLiteral("SELECT %1 FROM transactions%2 ORDER BY id DESC LIMIT %3")
                      .arg(listColumns,
                           where.isEmpty() ? QString()
                                           : QStringLiteral(" WHERE ")
                                           + where.join(QStringLiteral(" AND ")))
                      .arg(listLimit));
    for (const QVariant &value : qAsConst(values))
        q.addBindValue(value);
    return q;
}

// Needs at least one valid date; with neither, the range is empty and the statement would end in a
// bare WHERE. listQuery calls it only when a date is set. min(id) is NULL when no row falls in the
// range, and that gives none.
std::optional<QPair<qint64, qint64>> JournalSearch::idsOfRange(const QDate &from,
                                                               const QDate &to) const
{
    QVariantList values;
    const QString range = rangeCondition(from, to, &values);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT min(id), max(id) FROM transactions WHERE %1").arg(range));
    for (const QVariant &v : qAsConst(values))
        q.addBindValue(v);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return std::nullopt;
    return qMakePair(q.value(0).toLongLong(), q.value(1).toLongLong());
}

// Runs three statements over the same range; if any one fails, the whole result is none and the
// error is in lastError().
std::optional<JournalSearch::Totals> JournalSearch::totals(const QDate &from, const QDate &to)
{
    m_error.clear();
    Totals totals;
    QVariantList values;
    const QString range = rangeCondition(from, to, &values);
    const QString where = range.isEmpty() ? QString() : QStringLiteral(" WHERE ") + range;

    QSqlQuery count(m_db);
    count.prepare(QStringLiteral("SELECT provider, count(*) FROM transactions%1 GROUP BY provider "
                                 "ORDER BY provider")
                          .arg(where));
    for (const QVariant &v : qAsConst(values))
        count.addBindValue(v);
    if (!exec(count))
        return std::nullopt;
    while (count.next())
        totals.providers << ProviderTotal {count.value(0).toString(), count.value(1).toInt(), 0};

    // A separate value list, because in the join the column must be qualified as t.datetime.
    QVariantList taskValues;
    const QString taskRange = rangeCondition(from, to, &taskValues, QStringLiteral("t.datetime"));
    QSqlQuery fiscal(m_db);
    fiscal.prepare(
            QStringLiteral("SELECT t.provider, sum(CASE f.kind WHEN 'return' THEN -f.total_kop "
                           "ELSE f.total_kop "
                           "END) FROM fiscal_tasks f JOIN transactions t ON t.id = f.row_id WHERE "
                           "f.state = "
                           "'answered'%1 GROUP BY t.provider")
                    .arg(taskRange.isEmpty() ? QString() : QStringLiteral(" AND ") + taskRange));
    for (const QVariant &v : qAsConst(taskValues))
        fiscal.addBindValue(v);
    if (!exec(fiscal))
        return std::nullopt;
    // Each fiscal sum goes to the provider of the same name found by the count; a provider's
    // return tasks count against its sales.
    while (fiscal.next()) {
        for (ProviderTotal &p : totals.providers) {
            if (p.provider == fiscal.value(0).toString())
                p.fiscalKop = fiscal.value(1).toLongLong();
        }
    }

    // coalesce makes NULL and empty marks both count as unmarked; %2 joins the mark test with
    // WHERE when there is no range, and with AND after one.
    QSqlQuery unmarked(m_db);
    unmarked.prepare(
            QStringLiteral("SELECT id, provider, tr_id, summa, fio_from_to FROM "
                           "transactions%1%2 coalesce(fiskal_mark, '') = '' ORDER BY id")
                    .arg(where,
                         where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND")));
    for (const QVariant &v : qAsConst(values))
        unmarked.addBindValue(v);
    if (!exec(unmarked))
        return std::nullopt;
    while (unmarked.next())
        totals.unmarked << Unmarked {unmarked.value(0).toInt(), unmarked.value(1).toString(),
                                     unmarked.value(2).toLongLong(), unmarked.value(3).toDouble(),
                                     unmarked.value(4).toString()};
    return totals;
}

// Reads the operation column here, where the list reads command. Any failed statement gives none
// and sets lastError().
std::optional<QByteArray> JournalSearch::csv(const QDate &from, const QDate &to)
{
    m_error.clear();
    QVariantList values;
    const QString range = rangeCondition(from, to, &values);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, provider, tr_id, alter_control, datetime, summa, "
                             "fio_from_to, operation, is_printed, fiskal_mark, fiskal_doc_id FROM "
                             "transactions%1 ORDER BY id")
                      .arg(range.isEmpty() ? QString() : QStringLiteral(" WHERE ") + range));
    for (const QVariant &v : qAsConst(values))
        q.addBindValue(v);
    if (!exec(q))
        return std::nullopt;
    const QString crlf = QStringLiteral("\r\n");
    QString out = QStringLiteral("id;Провайдер;№ перевода;Контрольный номер;Дата;Сумма;Клиенты;"
                                 "Операция;Распечатан;Фиск. признак;Фиск. номер")
            + crlf;
    while (q.next()) {
        // Only the first ten characters, the day, are parsed; a value that fails to parse is
        // written as inert text instead.
        const QDate day
                = QDate::fromString(q.value(4).toString().left(10), QStringLiteral("yyyy-MM-dd"));
        // Numbers as numbers; every text (a date that is not one included) made inert.
        const QStringList fields = {
                numberField(q.value(0)),
                csvText(q.value(1).toString()),
                numberField(q.value(2)),
                csvText(q.value(3).toString()),
                day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy"))
                              : csvText(q.value(4).toString()),
                amountText(q.value(5).toDouble()),
                csvText(q.value(6).toString()),
                csvText(q.value(7).toString()),
                q.value(8).toInt() != 0 ? QStringLiteral("да") : QStringLiteral("нет"),
                csvText(q.value(9).toString()),
                csvText(q.value(10).toString()),
        };
        QStringList quoted;
        for (const QString &field : fields)
            quoted << csvField(field);
        out += quoted.join(QLatin1Char(';')) + crlf;
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

// A field is quoted only when it holds ";", a quote, CR or LF; quotes inside are doubled, so a"b;c
// becomes "a""b;c".
QString JournalSearch::csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Tabs and line breaks become spaces before trimming, so "\t123\r\n" gives "123"; other control
// characters are dropped where they stand.
QString JournalSearch::searchText(const QString &text)
{
    // A NUL or another control character pasted with a number or a name is no part of it.
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            kept += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Control)
            kept += c;
    }
    return kept.trimmed();
}

// At most fifteen integer digits, which a double holds exactly; "-5" and "3,5" match, "1e3" does
// not.
bool JournalSearch::isAmount(const QString &text)
{
    static const QRegularExpression amount(QStringLiteral("^-?[0-9]{1,15}([.,][0-9]+)?$"));
    return amount.match(text).hasMatch();
}

QString JournalSearch::csvText(const QString &value)
{
    // A spreadsheet takes a cell that begins with one of these for a formula (or a command) and
    // runs it when the file is opened; a leading apostrophe makes it text again.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // Only the first character is checked; an empty value is returned as it is.
    if (!value.isEmpty() && formulaStarts.contains(value.at(0)))
        return QLatin1Char('\'') + value;
    return value;
}

// For example 1234.5 gives "1234,50", with no thousands separator.
QString JournalSearch::amountText(double amount)
{
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}
