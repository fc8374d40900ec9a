#include "silentserver.h"

#include "benchclock.h"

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

    QList<QTcpSocket *> held;
    const auto release = [&held] {
        for (QTcpSocket *socket : qAsConst(held)) {
            socket->abort();
            delete socket;
        }
        held.clear();
    };
    connect(&server, &QTcpServer::newConnection, &server, [&server, &held, this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            held << socket;
            m_accepted.fetch_add(1);
        }
    });
    QTimer guard;
    guard.setInterval(5);
    connect(&guard, &QTimer::timeout, &server, [&release, this] {
        const int limit = m_limitMs.load();
        if (limit > 0 && BenchClock::nowMs() - m_lastTickMs.load() > limit) {
            m_fired.store(true);
            release();
        }
    });
    guard.start();
    exec();
    server.close();
    release();
}
