#include "ui/rowprinter.h"

#include "base/texts.h"
#include "journal/qunistreamdb.h"
#include "ui/xsqlquerymodel.h"

#include <QDebug>
#include <QTableView>

RowPrinter::RowPrinter(QUnistreamDB *worker, QTableView *view, Ask ask, Tell tell, QObject *parent)
    : QObject(parent)
    , m_worker(worker)
    , m_view(view)
    , m_ask(std::move(ask))
    , m_tell(std::move(tell))
{ }

bool RowPrinter::find(int id, JournalStore::Row &row)
{
    if (!m_model)
        return false;
    const int listed = m_model->listRow(id);
    if (listed >= 0) {
        row = m_model->journalRow(listed);
        qDebug() << "row=" << listed;
        return true;
    }
    // Not among the listed rows (a burst of new rows, a late answer): ask the journal itself.
    if (!m_model->isOpen() || !m_journal.open())
        return false;
    const std::optional<JournalStore::Row> found = m_journal.row(id);
    if (!found)
        return false;
    row = *found;
    return true;
}

bool RowPrinter::selected(JournalStore::Row &row)
{
    const QModelIndex current = m_view->currentIndex();
    if (!m_model || !current.isValid() || m_model->rowCount() == 0) {
        m_tell(QStringLiteral("Не выбрана строка журнала"));
        return false;
    }
    row = m_model->journalRow(current.row());
    return true;
}

void RowPrinter::print(int id, bool fiscal)
{
    qDebug() << "void MainWindow::printCheck(int, bool)"
             << "Search id=" << id;
    JournalStore::Row row;
    if (!find(id, row)) {
        m_tell(QStringLiteral("Запись %1 не найдена в журнале").arg(id));
        return;
    }
    // A fiscal receipt whose task waits for its answer may be on the register's tape already.
    const bool awaiting = fiscal && row.awaiting;
    const QString question = awaiting
            ? Texts::awaitingAnswerQuestion(row.trId)
            : QStringLiteral("Фискальный кассовый чек №%1 уже был ранее распечатан. Вы уверены "
                             "что хотите его распечатать опять?")
                      .arg(row.trId);
    if ((awaiting || row.isPrinted != 0)
        && m_ask(QMessageBox::Question, QStringLiteral("Печать чека"), question,
                 QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes)
        return;
    m_worker->printSaleCheck(qulonglong(id), qulonglong(row.trId), fiscal, row.provider);
}

void RowPrinter::printReturn(int id)
{
    qDebug() << "void MainWindow::printCheckReturn(int)"
             << "Search id=" << id;
    JournalStore::Row row;
    if (!find(id, row)) {
        m_tell(QStringLiteral("Запись %1 не найдена в журнале").arg(id));
        return;
    }
    m_worker->printReturnSaleCheck(qulonglong(id), qulonglong(row.trId), true, row.provider);
}

void RowPrinter::printSelected(bool fiscal)
{
    JournalStore::Row row;
    if (selected(row))
        print(row.id, fiscal);
}

void RowPrinter::returnSelected()
{
    qDebug() << "void MainWindow::on_actionPrintReturnCheck_triggered()";
    JournalStore::Row row;
    if (!selected(row))
        return;
    if (m_ask(QMessageBox::Question, QStringLiteral("Печать чека ВОЗВРАТА"),
              Texts::returnQuestion(row.trId, row.amount, row.clients),
              QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        printReturn(row.id);
}

void RowPrinter::slipSelected()
{
    JournalStore::Row row;
    if (selected(row))
        m_worker->printSlipSaleCheck(qulonglong(row.id), qulonglong(row.trId), row.provider);
}
