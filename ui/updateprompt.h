#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class StatusLine;
class UpdateWorkflow;

// The cashier's side of an update: the question when a newer version is offered, the download's
// progress in the status bar, and the message when it fails or is not the announced file.
class UpdatePrompt : public QObject
{
    Q_OBJECT
public:
    using Ask = std::function<QMessageBox::StandardButton(QMessageBox::Icon icon,
                                                          const QString &title, const QString &text,
                                                          QMessageBox::StandardButtons buttons)>;

    UpdatePrompt(UpdateWorkflow *workflow, StatusLine *status, Ask ask, QObject *parent);

    // Asks whether to update; a Yes starts the download.
    void offer(const QString &url, const QString &info);
    // The whole file is there: check it and start it.
    void downloaded(const QString &filePath);

signals:
    // The verified update runs: the program should end.
    void updateStarted();

private:
    UpdateWorkflow *m_workflow;
    StatusLine *m_status;
    Ask m_ask;
};
