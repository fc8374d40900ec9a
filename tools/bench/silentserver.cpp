/*
 * Runs a QTcpServer on its own thread that accepts connections and sends nothing. The chosen port
 * is handed back through a semaphore. Tick, guard and hold settings are shared with the run thread
 * through atomics. shutDown ends the thread's event loop, after which run closes the server and
 * every held socket.
 */
#include "silentserver.h"

#include "benchclock.h"

#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

SilentServer::SilentServer(QObject *parent)
    : QThread(parent)
{ }

SilentServer::~SilentServer()
{
    shutDown();
}

bool SilentServer::listen()
{
    start();
    // Blocks until run has tried to listen; a port of 0 means the listen failed.
    m_listening.acquire();
    return m_port.load() != 0;
}

void SilentServer::shutDown()
{
    if (!isRunning())
        return;
    quit();
    wait();
}

void SilentServer::run()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        m_listening.release();
        return;
    }
    m_port.store(server.serverPort());
    m_listening.release();

    QHash<QTcpSocket *, double> held; // → when it was accepted
    // Sockets are aborted and deleted on this thread as soon as they are let go.
    const auto close = [](QTcpSocket *socket) {
        socket->abort();
        delete socket;
    };
    const auto release = [&held, &close] {
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            close(it.key());
        held.clear();
    };
    connect(&server, &QTcpServer::newConnection, &server, [&server, &held, this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            held.insert(socket, BenchClock::nowMs());
            m_accepted.fetch_add(1);
        }
    });
    QTimer guard;
    guard.setInterval(5);
    // Every 5 ms: if the watched thread has been silent longer than the limit, every held socket
    // is released. Then each socket held for at least the hold time is closed; a hold of 0 keeps
    // all of them.
    connect(&guard, &QTimer::timeout, &server, [&held, &close, &release, this] {
        const double now = BenchClock::nowMs();
        const int limit = m_limitMs.load();
        if (limit > 0 && now - m_lastTickMs.load() > limit) {
            m_fired.store(true);
            release();
        }
        const int hold = m_holdMs.load();
        for (auto it = held.begin(); hold > 0 && it != held.end();) {
            if (now - it.value() < hold) {
                ++it;
                continue;
            }
            close(it.key());
            it = held.erase(it);
        }
    });
    guard.start();
    exec();
    // Runs once the event loop has quit, on the thread that owns the server and the sockets.
    server.close();
    release();
}
