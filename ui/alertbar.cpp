/*
 * Shows failures as a queue of plain-text alerts under one acknowledge button. showAlert() adds a
 * text unless it is already waiting, and acknowledge() drops the oldest; both then call refresh(),
 * which shows the oldest text with a count of those behind it, or hides the bar when none remain.
 */
#include "ui/alertbar.h"

#include "base/texts.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

AlertBar::AlertBar(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
    , m_button(new QPushButton(Texts::acknowledge(), this))
{
    setObjectName(QStringLiteral("alertBar"));
    m_text->setObjectName(QStringLiteral("alertText"));
    m_button->setObjectName(QStringLiteral("alertAcknowledge"));
    m_text->setWordWrap(true);
    // Plain text keeps any markup in a failure message from being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 214, 214));
    colours.setColor(QPalette::WindowText, QColor(120, 0, 0));
    setPalette(colours);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &AlertBar::acknowledge);
    // The bar starts hidden and appears only once refresh() has something to show.
    hide();
}

void AlertBar::showAlert(const QString &text)
{
    if (m_waiting.contains(text))
        return;
    m_waiting << text;
    refresh();
}

void AlertBar::acknowledge()
{
    if (m_waiting.isEmpty())
        return;
    qDebug() << "void AlertBar::acknowledge()" << m_waiting.first();
    m_waiting.removeFirst();
    refresh();
}

void AlertBar::refresh()
{
    if (m_waiting.isEmpty()) {
        m_text->clear();
        hide();
        return;
    }
    QString text = m_waiting.first();
    if (m_waiting.size() > 1)
        text += QLatin1Char(' ') + Texts::moreWaiting(m_waiting.size() - 1);
    m_text->setText(text);
    show();
}
