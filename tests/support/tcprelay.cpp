/*
 * Forwards TCP connections from a local port to a fixed host and port. TcpRelay owns a thread and
 * a TcpRelayCore moved onto it. open() and close() run the core's listen and cut on that thread
 * and block until they finish, so the calling thread sees their result. The core pairs each
 * accepted client with a new socket to the server and copies bytes both ways until either side
 * ends.
 */
#include "tcprelay.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// Lives on the relay's thread.
class TcpRelayCore : public QObject
{
public:
    TcpRelayCore(const QString &host, quint16 port)
        : m_server(new QTcpServer(this))
        , m_host(host)
        , m_port(port)
    {
        connect(m_server, &QTcpServer::newConnection, this, &TcpRelayCore::take);
    }

    quint16 listen(quint16 port)
    {
        // When already listening it returns the current port without binding again. A failed
        // listen gives 0, which open() reads as failure.
        if (!m_server->isListening() && !m_server->listen(QHostAddress::LocalHost, port))
            return 0;
        return m_server->serverPort();
    }

    void cut()
    {
        m_server->close();
        // Sockets deleted since they were recorded read as null through QPointer and are skipped.
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        m_sockets.clear();
    }

private:
    void take()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            auto *server = new QTcpSocket(this);
            m_sockets << client << server;
            // Client bytes that arrive before the server connection is up stay buffered in the
            // client socket. The connected signal runs pass again to flush them.
            const auto pass = [client, server] {
                if (server->state() == QAbstractSocket::ConnectedState)
                    server->write(client->readAll());
            };
            // The server socket is the context, so forwarding stops once that socket is deleted.
            connect(client, &QTcpSocket::readyRead, server, pass);
            connect(server, &QTcpSocket::connected, server, pass);
            connect(server, &QTcpSocket::readyRead, client,
                    [client, server] { client->write(server->readAll()); });
            const auto end = [client, server] {
                client->disconnectFromHost();
                server->disconnectFromHost();
            };
            // Either side closing, or the server connection failing, closes both, so the client
            // sees the server go away.
            connect(client, &QTcpSocket::disconnected, server, end);
            connect(server, &QTcpSocket::disconnected, client, end);
            connect(server, &QTcpSocket::errorOccurred, client, end);
            server->connectToHost(m_host, m_port);
        }
    }

    QTcpServer *m_server; // a child: it moves to the relay's thread with this
    QString m_host;
    quint16 m_port;
    QList<QPointer<QTcpSocket>> m_sockets;
};

TcpRelay::TcpRelay(const QString &host, quint16 port)
    : m_core(new TcpRelayCore(host, port))
{
    m_core->moveToThread(&m_thread);
    // The core is deleted on its own thread once that thread's event loop ends.
    connect(&m_thread, &QThread::finished, m_core, &QObject::deleteLater);
    m_thread.start();
}

TcpRelay::~TcpRelay()
{
    // Connections are cut while the thread still runs, because close() needs the thread's event
    // loop to run cut().
    close();
    m_thread.quit();
    m_thread.wait();
}

bool TcpRelay::open()
{
    quint16 port = 0;
    QMetaObject::invokeMethod(
            m_core, [this, &port] { port = m_core->listen(m_port); }, Qt::BlockingQueuedConnection);
    if (port == 0)
        return false;
    // The first open stores the free port it got, since m_port was 0; later opens ask for that
    // port again.
    m_port = port;
    return true;
}

void TcpRelay::close()
{
    QMetaObject::invokeMethod(
            m_core, [this] { m_core->cut(); }, Qt::BlockingQueuedConnection);
}
