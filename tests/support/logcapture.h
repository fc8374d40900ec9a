#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Collects the messages logged while it exists (from every thread). While it is installed,
// QTest::ignoreMessage does not see the messages.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList messages(QtMsgType type) const;
    int count(QtMsgType type, const QString &contains) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    static LogCapture *s_current;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_messages;
};
