/*
 * The main window builds and connects its helpers, then starts the worker thread. The
 * constructor's order matters: asking function, layout, status line and refresh timer, alert and
 * search bars, worker and settings (read before anything uses its store), reports and update
 * workflow, list model and row printer, then every worker signal, and only then the worker itself.
 * Nearly every menu action is passed on to a helper (RowPrinter, ReportTasks, UpdatePrompt,
 * AutoPrintControl); the window keeps the list refresh, the quit question and stopping the worker.
 * Every question goes through m_ask, which setAskFunction can replace; asker() wraps it with this
 * window as parent.
 */
#include "ui/mainwindow.h"

#include "base/resources.h"
#include "base/texts.h"
#include "journal/healthwatch.h"
#include "journal/qunistreamdb.h"
#include "settings/xsettings.h"
#include "ui/aboutbox.h"
#include "ui/alertbar.h"
#include "ui/autoprintcontrol.h"
#include "ui/journalsearchbar.h"
#include "ui/questionbox.h"
#include "ui/reporttasks.h"
#include "ui/rowprinter.h"
#include "ui/statusline.h"
#include "ui/updateprompt.h"
#include "ui/windowkeys.h"
#include "ui/windowlayout.h"
#include "ui/xsqlquerymodel.h"
#include "ui_mainwindow.h"
#include "update/updatechecker.h"
#include "update/updateworkflow.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHeaderView>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // Resources of a static library are kept only when something registers them.
    ostrelInitResources();
    Q_INIT_RESOURCE(ui);
    // Set before anything below can ask, such as readSettings.
    m_ask = &QuestionBox::ask;

    ui->setupUi(this);
    m_layout = new WindowLayout(this, ui->tv);
    // A window with no saved geometry opens maximized.
    if (!m_layout->restoreWindow())
        showMaximized();

    m_status = new StatusLine(statusBar());
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(250);
    connect(m_refresh, &QTimer::timeout, this, &MainWindow::slotUpdateModel);
    m_alerts = new AlertBar(ui->centralWidget);
    // The alert bar goes on top and the search bar below it, both above the list.
    ui->verticalLayout->insertWidget(0, m_alerts);
    m_search = new JournalSearchBar(asker(), ui->centralWidget);
    ui->verticalLayout->insertWidget(1, m_search);
    connect(m_search, &JournalSearchBar::searchChanged, this,
            [this](const JournalSearch::Query &query) {
                // The model is null when the journal could not be opened; slotUpdateModel then
                // returns at once as well.
                if (model)
                    model->setSearch(query);
                slotUpdateModel();
                // On to the rows found: the field would keep keys such as Ctrl+K for itself.
                ui->tv->setFocus(Qt::OtherFocusReason);
            });

    // Worker and settings have no parent; the destructor stops the worker thread and deletes both
    // itself.
    worker = new QUnistreamDB(nullptr);
    settings = new XSettings(nullptr);
    // Settings' questions keep the parent settings chooses but go through m_ask, so a replaced ask
    // function answers them too.
    settings->setAskFunction([this](QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons) {
        return m_ask(parent, icon, title, text, buttons);
    });
    // Read before ReportTasks and UpdateWorkflow take its store and before restoreSwState reads
    // its values.
    settings->readSettings();
    connect(settings, &XSettings::sigClearDB, worker, &QUnistreamDB::slotClearDB);
    m_reports = new ReportTasks(settings->store(), this);
    connect(m_reports, &ReportTasks::alert, this, &MainWindow::slotShowAlert);

    m_update = new UpdateWorkflow(&settings->store(), this);
    m_updatePrompt = new UpdatePrompt(m_update, m_status, asker(), this);
    connect(m_update, &UpdateWorkflow::offered, this, &MainWindow::slotShowMessageNewVersion);
    connect(m_update, &UpdateWorkflow::downloaded, this, &MainWindow::slotOnDownloadComplete);
    connect(m_updatePrompt, &UpdatePrompt::updateStarted, this, [this] {
        closingForUpdate = true;
        close();
    });
    m_update->start();

    model = new XSqlQueryModel(this);
    m_rows = new RowPrinter(
            worker, ui->tv, asker(),
            [this](const QString &text) { slotShowErrorMessageInBar(text); }, this);
    // Without a journal the model is dropped: the table and the row printer get none, and later
    // refreshes do nothing.
    if (reopenLocalDb()) {
        ui->tv->setModel(model);
        m_rows->setModel(model);
        slotUpdateModel();
    } else {
        delete model;
        model = nullptr;
    }

    // Connected before the worker starts: its first records must not pass unheard.
    connect(worker, &QUnistreamDB::sigNewTransaction, this, &MainWindow::slotOnNewTransaction);
    connect(worker, &QUnistreamDB::sigCashierName, this, &MainWindow::showCashierName);
    connect(worker, &QUnistreamDB::sigNewTransactionPrint, this, &MainWindow::slotOnAutoPrintCheck);
    connect(worker, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, this,
            &MainWindow::slotOnNonFiskalCheckDataCompleted);
    connect(worker, &QUnistreamDB::sigErrorMessage, this, &MainWindow::slotShowErrorMessageInBar);
    connect(worker, &QUnistreamDB::sigAlert, this, &MainWindow::slotShowAlert);
    connect(worker, &QUnistreamDB::sigJournalCleared, this, [this](const QString &backup) {
        slotOnNewTransaction();
        m_ask(settings, QMessageBox::Information, Texts::clearTitle(),
              Texts::journalCleared(backup), QMessageBox::Ok);
    });
    connect(worker->health(), &HealthWatch::changed, m_status, &StatusLine::showHealth);
    m_autoPrint = new AutoPrintControl(worker, ui->actionAutoCheck, ui->action_autoSlipCheck,
                                       asker(), this);
    new AboutBox(ui->actionAbout, asker(), this);
    WindowKeys::apply(this, m_search->commands());

    // Runs after m_autoPrint exists, so its apply() sees the restored checks.
    restoreSwState();
    worker->start(QThread::InheritPriority);
}

MainWindow::~MainWindow()
{
    // Waits up to 5 s for the worker before it is deleted.
    if (worker)
        worker->stopOrEndProcess(5000);
    delete worker;
    delete settings;
    delete ui;
}

void MainWindow::setAskFunction(AskFunction askFunction)
{
    m_ask = std::move(askFunction);
}

QMessageBox::StandardButton MainWindow::ask(QMessageBox::Icon icon, const QString &title,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons)
{
    return m_ask(this, icon, title, text, buttons);
}

UpdatePrompt::Ask MainWindow::asker()
{
    return [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                  QMessageBox::StandardButtons buttons) { return ask(icon, title, text, buttons); };
}

bool MainWindow::reopenLocalDb()
{
    if (model->reopen())
        return true;
    // The notice stays in the status bar for 5 s.
    statusBar()->showMessage(Texts::journalNotConnected(), 5000);
    return false;
}

void MainWindow::slotUpdateModel()
{
    if (!model || !reopenLocalDb())
        return;
    // Each refresh reopens the journal, asks the worker for its count, redraws the list and
    // updates the search bar's count.
    worker->getTransactionCount();
    m_layout->refresh(model);
    m_search->showCount(model->rowCount());
}

void MainWindow::on_actionSettings_triggered()
{
    // Settings cannot be opened while automatic printing is on.
    if (ui->actionAutoCheck->isChecked()) {
        ask(QMessageBox::Warning, Texts::settingsMenuTitle(), Texts::settingsLockedByAutoPrint(),
            QMessageBox::Ok);
        return;
    }
    settings->showSettings();
}

void MainWindow::slotOnNewTransaction()
{
    // Changes come in bursts: the list is read again at most four times a second, and a change
    // shows within a quarter of a second.
    if (!m_refresh->isActive())
        m_refresh->start();
}

void MainWindow::slotShowErrorMessageInBar(QString msg)
{
    m_status->showMessage(msg, m_messageMs);
}

void MainWindow::slotShowAlert(QString msg)
{
    m_alerts->showAlert(msg);
}

void MainWindow::showCashierName(QString name)
{
    m_status->showCashier(Texts::cashier(name, settings->getUserId()));
}

void MainWindow::slotOnAutoPrintCheck(int id)
{
    // The worker prints a new operation itself when automatic printing is on, from the
    // journal's record, so that a crash between taking and printing loses nothing.
    qDebug() << "void MainWindow::slotOnAutoPrintCheck(int)" << id;
    slotOnNewTransaction();
}

void MainWindow::printCheck(int id, bool isFiskal)
{
    m_rows->print(id, isFiskal);
}

void MainWindow::slotOnNonFiskalCheckDataCompleted(int id)
{
    // The worker prints the automatic slip itself, from the journal's record of it.
    qDebug() << "void MainWindow::slotOnNonFiskalCheckDataCompleted(int)"
             << "ID" << id;
    slotOnNewTransaction();
}

void MainWindow::on_action_3_triggered()
{
    close();
}

void MainWindow::on_action_XReport_triggered()
{
    m_reports->send(ReportTasks::Kind::XReport);
}

void MainWindow::on_action_ZReport_triggered()
{
    // Any answer other than Yes, including closing the box, leaves the shift open.
    if (ask(QMessageBox::Question, Texts::closeShiftTitle(), Texts::closeShiftQuestion(),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_reports->send(ReportTasks::Kind::ZReport);
}

void MainWindow::on_action_NewSession_triggered()
{
    m_reports->send(ReportTasks::Kind::NewShift);
}

void MainWindow::on_action_update_model_triggered()
{
    slotUpdateModel();
}

void MainWindow::restoreSwState()
{
    qDebug() << "void MainWindow::restoreSwState()";
    ui->actionAutoCheck->setChecked(settings->getAutoCheck());
    ui->action_autoSlipCheck->setChecked(settings->values().IsAutoSlip);
    // With split cashiers the X, Z and new-shift reports are all disabled.
    ui->action_XReport->setEnabled(!settings->getSplitKassir());
    ui->action_ZReport->setEnabled(!settings->getSplitKassir());
    ui->action_NewSession->setEnabled(!settings->getSplitKassir());
    if (m_autoPrint)
        m_autoPrint->apply();
}

void MainWindow::on_actionAutoCheck_triggered(bool checked)
{
    ui->actionAutoCheck->setChecked(checked);
    // While automatic printing is on, manual fiscal printing and the settings are disabled.
    ui->actionPrintFiskalCheck->setEnabled(!checked);
    ui->actionSettings->setEnabled(!checked);
}

void MainWindow::on_action_autoSlipCheck_triggered(bool checked)
{
    ui->action_autoSlipCheck->setChecked(checked);
}

void MainWindow::on_actionCopyPrint_triggered()
{
    m_rows->printSelected(false);
}

void MainWindow::on_actionPrintFiskalCheck_triggered()
{
    m_rows->printSelected(true);
}

void MainWindow::on_actionPrintReturnCheck_triggered()
{
    m_rows->returnSelected();
}

void MainWindow::printCheckReturn(int id)
{
    m_rows->printReturn(id);
}

void MainWindow::on_action_printOnCheckPrinter_triggered()
{
    m_rows->slipSelected();
}

UpdateChecker *MainWindow::updateChecker() const
{
    return m_update->checker();
}

void MainWindow::slotShowMessageNewVersion(QString url, QString info)
{
    m_updatePrompt->offer(url, info);
}

void MainWindow::slotOnDownloadComplete(QString filePath)
{
    m_updatePrompt->downloaded(filePath);
}

void MainWindow::closeWithoutQuestion()
{
    qDebug() << "void MainWindow::closeWithoutQuestion()";
    m_closeWithoutQuestion = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // No question when closing for an update or through closeWithoutQuestion; any answer but Yes
    // keeps the window open.
    if (!closingForUpdate && !m_closeWithoutQuestion
        && ask(QMessageBox::Question, Texts::quitTitle(), Texts::quitQuestion(),
               QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // Layout and automatic printing are dealt with before the worker stops, which may take up to
    // 10 s.
    m_layout->save();
    m_autoPrint->stop();
    // Let the worker finish its step: a forced stop could cut a journal write in half.
    worker->stopOrEndProcess(10000);
    event->accept();
}
