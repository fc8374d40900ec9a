/*
 * Connects UpdateWorkflow to the cashier. The constructor wires the workflow's progress, failure
 * and rejection signals to the status line and to message boxes. offer() asks and then starts the
 * download, and downloaded() hides the progress and hands the file back to the workflow.
 * updateStarted is passed on unchanged.
 */
#include "ui/updateprompt.h"

#include "base/texts.h"
#include "ui/questionbox.h"
#include "ui/statusline.h"
#include "update/updatechecker.h"
#include "update/updateworkflow.h"

#include <QDebug>

UpdatePrompt::UpdatePrompt(UpdateWorkflow *workflow, StatusLine *status, Ask ask, QObject *parent)
    : QObject(parent)
    , m_workflow(workflow)
    , m_status(status)
    , m_ask(std::move(ask))
{
    connect(m_workflow, &UpdateWorkflow::progress, m_status, &StatusLine::showProgress);
    connect(m_workflow, &UpdateWorkflow::downloadFailed, this, [this] {
        m_status->hideProgress();
        m_ask(QMessageBox::Warning, UpdateChecker::messageTitle(),
              UpdateChecker::downloadFailedText(), QMessageBox::Ok);
    });
    connect(m_workflow, &UpdateWorkflow::rejected, this, [this] {
        m_ask(QMessageBox::Critical, UpdateChecker::messageTitle(), UpdateChecker::mismatchText(),
              QMessageBox::Ok);
    });
    connect(m_workflow, &UpdateWorkflow::updateStarted, this, &UpdatePrompt::updateStarted);
}

void UpdatePrompt::offer(const QString &url, const QString &info)
{
    // info comes from outside, so it is escaped before it is placed in the markup that rich()
    // marks on purpose.
    if (m_ask(QMessageBox::Question, Texts::newVersionTitle(),
              QuestionBox::rich(Texts::newVersionQuestion(info.toHtmlEscaped())),
              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    qDebug() << "void MainWindow::slotShowMessageNewVersion(QString, QString)";
    // The bar is shown at 0 before accept, so it appears at once, ahead of the first progress
    // signal.
    m_status->showProgress(0);
    m_workflow->accept(url);
}

void UpdatePrompt::downloaded(const QString &filePath)
{
    qDebug() << "void MainWindow::slotOnDownloadComplete(QString)"
             << "Download complete";
    m_status->hideProgress();
    m_workflow->startDownloaded(filePath);
}
