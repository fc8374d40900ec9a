/*
 * Connects the window's receipt and slip toggles and the worker's burst signal to the cashier.
 * Toggling either action sends both current states to the worker at once. A burst question goes
 * through the ask function, and only a real Yes or No given before stop() reaches answerBurst(),
 * together with the burst's last row id.
 */
#include "ui/autoprintcontrol.h"

#include "base/texts.h"
#include "journal/qunistreamdb.h"

#include <QAction>
#include <QDebug>

AutoPrintControl::AutoPrintControl(QUnistreamDB *worker, QAction *receipts, QAction *slips,
                                   AskFunction ask, QObject *parent)
    : QObject(parent)
    , m_worker(worker)
    , m_receipts(receipts)
    , m_slips(slips)
    , m_ask(std::move(ask))
{
    connect(m_receipts, &QAction::toggled, this, &AutoPrintControl::apply);
    connect(m_slips, &QAction::toggled, this, &AutoPrintControl::apply);
    connect(m_worker, &QUnistreamDB::sigBurst, this, &AutoPrintControl::askAboutBurst);
}

void AutoPrintControl::apply()
{
    // Both switches go over together, so the worker never sees one changed without the other's
    // state.
    m_worker->setAutoPrint(m_receipts->isChecked(), m_slips->isChecked());
}

void AutoPrintControl::askAboutBurst(int count, int lastRowId)
{
    qInfo().noquote() << Texts::burstAsked(count);
    const QMessageBox::StandardButton answer
            = m_ask(QMessageBox::Question, Texts::burstTitle(), Texts::burstQuestion(count),
                    QMessageBox::Yes | QMessageBox::No);
    // A shutdown or a logoff ends the box while it waits, and whatever it then returns is no
    // word of the cashier's.
    if (m_stopping || (answer != QMessageBox::Yes && answer != QMessageBox::No)) {
        qWarning().noquote() << Texts::burstLeftUnanswered(count);
        return;
    }
    qInfo().noquote() << Texts::burstAnswered(count, answer == QMessageBox::Yes);
    m_worker->answerBurst(answer == QMessageBox::Yes, lastRowId);
}
