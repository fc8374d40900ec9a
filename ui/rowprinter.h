#pragma once

#include "journal/journalstore.h"
#include "ui/updateprompt.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTableView;
class QUnistreamDB;
class XSqlQueryModel;

// The cashier's print commands on journal rows: finds the row (in the list, or in the journal
// when it is not listed), asks what must be asked first, and hands the print to the worker.
class RowPrinter : public QObject
{
    Q_OBJECT
public:
    using Ask = UpdatePrompt::Ask;
    using Tell = std::function<void(const QString &text)>;

    RowPrinter(QUnistreamDB *worker, QTableView *view, Ask ask, Tell tell, QObject *parent);

    // The list's model; null while the journal is out of reach.
    void setModel(XSqlQueryModel *model) { m_model = model; }

    // A receipt (fiscal) or a copy of row id; asks before a second one.
    void print(int id, bool fiscal);
    // A return receipt of row id, without a question.
    void printReturn(int id);
    // The same for the selected row; a return asks first.
    void printSelected(bool fiscal);
    void returnSelected();
    void slipSelected();

private:
    bool find(int id, JournalStore::Row &row);
    bool selected(JournalStore::Row &row);
    // A held row's fiscal receipt: refused when its amount cannot be read, else the cashier is
    // asked; true when it may be printed.
    bool mayPrintHeld(const JournalStore::Row &row);

    QUnistreamDB *m_worker;
    QTableView *m_view;
    Ask m_ask;
    Tell m_tell;
    QPointer<XSqlQueryModel> m_model;
    JournalStore m_journal; // rows outside the list
};
