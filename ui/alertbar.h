#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

// Failures the cashier must act on. Unlike the status bar's passing texts, each stays until the
// cashier acknowledges it; the oldest is shown first, with the number of those behind it.
class AlertBar : public QWidget
{
    Q_OBJECT
public:
    explicit AlertBar(QWidget *parent = nullptr);

    // A text already waiting is not queued twice: a failure repeated at every pass is one alert.
    void showAlert(const QString &text);
    QStringList waiting() const { return m_waiting; }

public slots:
    // Acknowledges the alert shown.
    void acknowledge();

private:
    void refresh();

    QLabel *m_text;
    QPushButton *m_button;
    QStringList m_waiting;
};
