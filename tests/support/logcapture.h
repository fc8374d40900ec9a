#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages logged while it exists (from every thread). While it is installed,
// QTest::ignoreMessage does not see the messages.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    // The messages of one type, in the order they were logged.
    QStringList messages(QtMsgType type) const;
    // Every message, in the order it was logged.
    QStringList all() const;
    // Every message with its type, in the order it was logged.
    QList<QPair<QtMsgType, QString>> entries() const;
    // Messages of one type that contain a text.
    int count(QtMsgType type, const QString &contains) const;
    // Messages of one type that are exactly a text.
    int countExactly(QtMsgType type, const QString &text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    static LogCapture *s_current;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_messages;
};
