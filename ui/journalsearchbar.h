#pragma once

#include "journal/journalsearch.h"
#include "journal/journalstore.h"
#include "ui/updateprompt.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Above the journal list: a search over the whole journal (a number, an amount or a part of a
// name, and the transfer dates), and the totals and the CSV export of a date range.
class JournalSearchBar : public QWidget
{
    Q_OBJECT
public:
    using Ask = UpdatePrompt::Ask;
    // Where the export goes; empty when the cashier chose nothing.
    using ExportPath = std::function<QString(const QString &suggested)>;

    JournalSearchBar(Ask ask, QWidget *parent);

    void setExportPathFunction(ExportPath path) { m_exportPath = std::move(path); }
    JournalSearch::Query query() const;
    // Its commands for the window's menu: to the search field (Ctrl+F), the totals (Ctrl+T),
    // the export (Ctrl+E).
    QList<QAction *> commands() const { return m_commands; }
    // What the list shows now: how many rows were found, or that these are the newest.
    void showCount(int rows);

public slots:
    void search();
    void clearSearch();
    void showTotals();
    void exportRange();

signals:
    void searchChanged(const JournalSearch::Query &query);

private:
    // The window's own reads of the journal; null (the cashier told) when it is out of reach.
    JournalStore *journal();

    Ask m_ask;
    ExportPath m_exportPath;
    JournalStore m_journal;
    QLineEdit *m_text;
    QCheckBox *m_byDate;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QLabel *m_count;
    QPushButton *m_find;
    QPushButton *m_clear;
    QPushButton *m_totals;
    QPushButton *m_export;
    QList<QAction *> m_commands;
};
