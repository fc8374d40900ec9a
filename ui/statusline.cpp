#include "ui/statusline.h"

#include "base/texts.h"
#include "ui/healthline.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

StatusLine::StatusLine(QStatusBar *bar)
    : QObject(bar)
    , m_cashier(new QLabel(bar))
    , m_message(new QLabel(bar))
    , m_health(new HealthLine(bar))
    , m_progress(new QProgressBar(bar))
    , m_clear(new QTimer(this))
{
    // One clock for the passing message: an earlier message's time must not cut a later one
    // short.
    m_clear->setSingleShot(true);
    connect(m_clear, &QTimer::timeout, m_message, &QLabel::clear);
    // The cashier's name comes from the transfer database, messages carry names of files and
    // values from outside: shown as they are, never as markup.
    m_cashier->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_cashier->setObjectName(QStringLiteral("cashierLabel"));
    bar->addWidget(m_cashier);
    m_cashier->setMinimumWidth(300);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    bar->addWidget(m_message);
    m_message->setMinimumWidth(600);
    // The health line takes the room of the size grip: the cashier label, the message and the
    // line fill a 1024-pixel screen, and the window is resized by its edges as well.
    bar->setSizeGripEnabled(false);
    bar->addPermanentWidget(m_health);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setRange(0, 100);
    m_progress->setFormat(Texts::updateProgress());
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
    m_clear->start(timeoutMs);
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

void StatusLine::showHealth(const DeskHealth &health)
{
    m_health->showHealth(health);
}
