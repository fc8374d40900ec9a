#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class TcpRelayCore;

// A relay on 127.0.0.1 in front of a TCP server, on a thread of its own so that it serves a
// client whatever the test's thread is doing. A client pointed at the relay sees the server
// stop when the relay is closed (connections cut, new ones refused) and come back when it is
// opened again on the same port.
class TcpRelay : public QObject
{
    Q_OBJECT
public:
    TcpRelay(const QString &host, quint16 port);
    ~TcpRelay() override;

    // Listens: on a free port the first time, on the same port after that.
    bool open();
    // Stops listening and cuts every connection.
    void close();
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    TcpRelayCore *m_core;
    quint16 m_port = 0;
};
