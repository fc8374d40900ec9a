#pragma once

#include "journal/journalstore.h"
#include "ui/updateprompt.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QSqlDatabase>

#include <functional>

class AlertBar;
class QTimer;
class AutoPrintControl;
class JournalSearchBar;
class WindowLayout;
class ReportTasks;
class RowPrinter;
class StatusLine;
class UpdateChecker;
class UpdateWorkflow;
class QUnistreamDB;
class XSettings;
class XSqlQueryModel;

namespace Ui {
class MainWindow;
}

// The cashier's window: the newest journal rows, the print commands and the reports.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Asks the cashier; tests answer through their own function.
    using AskFunction = std::function<QMessageBox::StandardButton(
            QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons)>;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setAskFunction(AskFunction ask);
    // How long a status message stays (2 seconds).
    void setStatusMessageTimeout(int ms) { m_messageMs = ms; }
    // Closes as after the question was answered Yes (a stop asked by the system).
    void closeWithoutQuestion();
    QUnistreamDB *workerThread() const { return worker; }
    XSettings *settingsWindow() const { return settings; }
    UpdateChecker *updateChecker() const;

public slots:
    void on_actionSettings_triggered();
    void slotUpdateModel();
    void slotOnNewTransaction();
    void slotShowErrorMessageInBar(QString msg);
    // A failure the cashier must act on: it stays until acknowledged.
    void slotShowAlert(QString msg);
    void showCashierName(QString name);
    void slotOnAutoPrintCheck(int id);
    void slotOnNonFiskalCheckDataCompleted(int id);
    void on_action_3_triggered();
    void on_action_XReport_triggered();
    void on_action_ZReport_triggered();
    void on_action_update_model_triggered();
    void restoreSwState();
    void on_actionAutoCheck_triggered(bool checked);
    void on_actionCopyPrint_triggered();
    void on_actionPrintFiskalCheck_triggered();
    void on_actionPrintReturnCheck_triggered();
    void printCheckReturn(int id);
    void on_action_NewSession_triggered();
    void on_action_printOnCheckPrinter_triggered();
    void on_action_autoSlipCheck_triggered(bool checked);
    void slotShowMessageNewVersion(QString url, QString info);
    void slotOnDownloadComplete(QString filePath);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void printCheck(int id, bool isFiskal);
    // The list's connection opened afresh; false (the cashier told) when the journal is out of
    // reach.
    bool reopenLocalDb();
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons);
    // ask(), for the parts of the window that ask the cashier.
    UpdatePrompt::Ask asker();

    Ui::MainWindow *ui;
    QUnistreamDB *worker = nullptr;
    RowPrinter *m_rows = nullptr;
    JournalSearchBar *m_search = nullptr;
    WindowLayout *m_layout = nullptr;
    XSqlQueryModel *model = nullptr;
    StatusLine *m_status = nullptr;
    AlertBar *m_alerts = nullptr;
    QTimer *m_refresh = nullptr; // gathers the worker's changes into one refresh
    AutoPrintControl *m_autoPrint = nullptr;
    ReportTasks *m_reports = nullptr;
    XSettings *settings = nullptr;
    bool closingForUpdate = false;
    bool m_closeWithoutQuestion = false;
    AskFunction m_ask;
    int m_messageMs = 2000;
    UpdateWorkflow *m_update = nullptr;
    UpdatePrompt *m_updatePrompt = nullptr;
};
