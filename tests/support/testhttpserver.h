#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for HEAD and GET, with keep-alive, byte ranges and the
// misbehaviours a downloader must survive. Every request is recorded.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Resource
    {
        QByteArray body;
        QByteArray acceptRanges; // Accept-Ranges value; empty: none announced, ranges ignored
        int status = 200;        // answer to HEAD and GET
        int getStatus = 0;       // answer to GET when it differs (0: the same)
        QByteArray location;     // Location header, for redirects
        // The next GET only: after this many body bytes send nothing more (hold), close the
        // connection (cut), or wait stallMs before the rest (stall). -1: off.
        qint64 holdAfter = -1;
        qint64 cutAfter = -1;
        qint64 stallAfter = -1;
        int stallMs = 0;
        // Every GET: the body again and again without end, announced with no length (HEAD
        // neither), as long as the client reads.
        bool endless = false;
        // Every GET: the body trickleBytes at a time, one piece every trickleMs (0: at once).
        int trickleMs = 0;
        int trickleBytes = 1;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    QUrl url(const QString &path) const;
    void setResource(const QByteArray &path, const Resource &resource);
    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method) const;

signals:
    // A request came and is about to be answered: whatever the client made for it exists.
    void requested(const QByteArray &method, const QByteArray &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void serve(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QHash<QByteArray, Resource> m_resources;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
