#pragma once

#include "journal/journalsearch.h"
#include "journal/journalstore.h"

#include <QIcon>
#include <QSqlDatabase>
#include <QSqlQueryModel>

// The journal list: every row coloured by whether its receipt has been printed.
class QTableView;

class XSqlQueryModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit XSqlQueryModel(QObject *parent = nullptr);
    ~XSqlQueryModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Closes and opens again the list's own connection to the journal; false (logged) when the
    // journal cannot be opened.
    bool reopen();
    bool isOpen() const;
    // The newest hundred rows of the journal, or the rows the search finds, under the list's
    // headers.
    void refresh();
    // What the list shows from the next refresh on; an empty query: the newest hundred.
    void setSearch(const JournalSearch::Query &query) { m_search = query; }
    const JournalSearch::Query &search() const { return m_search; }
    // The journal row shown in list row r.
    JournalStore::Row journalRow(int r) const;
    // The list row that shows journal row id; -1 when it is not listed.
    int listRow(int id) const;

    // Columns the cashier does not need to see, and the widths of the others.
    static const QList<int> hiddenColumns;
    static const QList<QPair<int, int>> columnWidths;
    // Hides and sizes the columns of a view of this model.
    static void layOut(QTableView *view);

private:
    // The row's state as a small square of its colour.
    static QIcon marker(const QColor &colour);
    // The row's state and every fiscal document it has.
    QVariant toolTip(int listRow) const;

    QSqlDatabase m_db;
    JournalSearch::Query m_search;
};
