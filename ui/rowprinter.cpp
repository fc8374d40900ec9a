/*
 * Turns the cashier's print commands into worker calls on one journal row. A row is found by id
 * through the list model, falling back to a direct journal lookup, or it is taken from the view's
 * current index. A failure reaches the cashier through the tell function. Before a fiscal receipt,
 * a held row is checked and the cashier is asked through the ask function. A reprint, or a receipt
 * still awaiting its answer, needs a Yes as well. While the model pointer is null, find and
 * selected both return false.
 */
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
    // A negative result means the id is not among the listed rows.
    const int listed = m_model->listRow(id);
    if (listed >= 0) {
        row = m_model->journalRow(listed);
        qDebug() << "row=" << listed;
        return true;
    }
    // Not among the listed rows (a burst of new rows, a late answer): ask the journal itself.
    if (!m_model->isOpen() || !m_journal.open())
        return false;
    // The journal is reached only when the model reports its connection open and m_journal opens.
    // A missing id leaves row untouched and returns false.
    const std::optional<JournalStore::Row> found = m_journal.row(id);
    if (!found)
        return false;
    row = *found;
    return true;
}

bool RowPrinter::selected(JournalStore::Row &row)
{
    const QModelIndex current = m_view->currentIndex();
    // An empty list or no current index counts as no selection: the cashier is told and row is
    // left as it was.
    if (!m_model || !current.isValid() || m_model->rowCount() == 0) {
        m_tell(Texts::noRowSelected());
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
        m_tell(Texts::rowNotFound(id));
        return;
    }
    // The held-row check comes first, so a refused or declined amount never reaches the reprint
    // question below.
    if (fiscal && !mayPrintHeld(row))
        return;
    // A fiscal receipt whose task waits for its answer may be on the register's tape already.
    const bool awaiting = fiscal && row.awaiting;
    const QString question = awaiting ? Texts::awaitingAnswerQuestion(row.trId)
                                      : Texts::printAgainQuestion(row.trId);
    // A first print of a row that is not awaiting goes ahead without a question; otherwise only
    // Yes continues, and No or closing the box cancels. Example: isPrinted 1 with fiscal false
    // gives the print-again question.
    if ((awaiting || row.isPrinted != 0)
        && m_ask(QMessageBox::Question, Texts::printTitle(), question,
                 QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes)
        return;
    // The worker receives the row's own provider along with both ids as unsigned values.
    m_worker->printSaleCheck(qulonglong(id), qulonglong(row.trId), fiscal, row.provider);
}

bool RowPrinter::mayPrintHeld(const JournalStore::Row &row)
{
    if (!m_journal.open())
        return true; // the print itself finds the journal out of reach
    const std::optional<JournalStore::Held> held = m_journal.held(row.id);
    // No held record means the row may be printed without a question.
    if (!held)
        return true;
    // A missing total counts as unreadable, like the two hard problems. Any other problem only
    // adds a reason to the question.
    const bool unreadable = held->problem == Amount::Problem::Unreadable
            || held->problem == Amount::Problem::PastRange || !held->totalKop;
    if (unreadable) {
        m_tell(Texts::amountRefused(held->amountText));
        return false;
    }
    QStringList why;
    if (held->problem != Amount::Problem::None) {
        // The limit is read from a fresh SettingsStore at the moment of asking, so the reason
        // quotes the current setting.
        const qint64 limit = Amount::limitOf(SettingsStore().values().amountLimit);
        why << Texts::heldAmount(held->amountText, Amount::why(held->problem, limit));
    }
    // A Contact reference need not be a number: the row's own text names it.
    const auto describe = [this](const JournalStore::Row &shown) {
        // The row is read again for its reference; when none is stored or it is empty, the
        // transfer id is shown instead.
        const std::optional<JournalStore::Row> stored = m_journal.row(shown.id);
        const QString reference = stored && !stored->reference.isEmpty()
                ? stored->reference
                : QString::number(shown.trId);
        return Texts::heldRow(shown.id, reference, shown.amount, shown.clients);
    };
    QStringList rows {describe(row)};
    // sameAs holds the id of an earlier row for the same operation. An id of zero or less, or a
    // row no longer in the journal, is described as cleared.
    if (held->sameAs) {
        why << Texts::heldSameOperation();
        const std::optional<JournalStore::Row> earlier
                = *held->sameAs > 0 ? m_journal.row(*held->sameAs) : std::nullopt;
        rows << (earlier ? describe(*earlier) : Texts::heldEarlierCleared());
    }
    // Reasons are joined with "; " and every described row is listed, so with sameAs set the
    // cashier sees both rows before answering.
    return m_ask(QMessageBox::Question, Texts::printTitle(),
                 Texts::heldQuestion(why.join(QStringLiteral("; ")), *held->totalKop, rows),
                 QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
}

void RowPrinter::printReturn(int id)
{
    qDebug() << "void MainWindow::printCheckReturn(int)"
             << "Search id=" << id;
    JournalStore::Row row;
    if (!find(id, row)) {
        m_tell(Texts::rowNotFound(id));
        return;
    }
    // The fiscal flag is fixed at true and no question is asked here; returnSelected asks before
    // it calls this.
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
    // The question names the transfer, amount and clients, so the cashier can check the row before
    // the return goes out.
    if (m_ask(QMessageBox::Question, Texts::printReturnTitle(),
              Texts::returnQuestion(row.trId, row.amount, row.clients),
              QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        printReturn(row.id);
}

void RowPrinter::slipSelected()
{
    JournalStore::Row row;
    // A slip goes out without any question or held check, even for a row already printed.
    if (selected(row))
        m_worker->printSlipSaleCheck(qulonglong(row.id), qulonglong(row.trId), row.provider);
}
