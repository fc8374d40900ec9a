#include "ui/statusline.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

StatusLine::StatusLine(QStatusBar *bar)
    : QObject(bar)
    , m_cashier(new QLabel(bar))
    , m_message(new QLabel(bar))
    , m_progress(new QProgressBar(bar))
{
    m_cashier->setObjectName(QStringLiteral("cashierLabel"));
    bar->addWidget(m_cashier);
    m_cashier->setMinimumWidth(300);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    bar->addWidget(m_message);
    m_message->setMinimumWidth(600);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setRange(0, 100);
    m_progress->setFormat(QStringLiteral("Загрузка обновления: %p%"));
    m_progress->hide();
    bar->addPermanentWidget(m_progress);
}

void StatusLine::showCashier(const QString &text)
{
    m_cashier->setText(text);
}

void StatusLine::showMessage(const QString &text, int timeoutMs)
{
    m_message->setText(text);
    QTimer::singleShot(timeoutMs, m_message, &QLabel::clear);
}

void StatusLine::showProgress(int percent)
{
    m_progress->setValue(percent);
    m_progress->show();
}

void StatusLine::hideProgress()
{
    m_progress->hide();
}
