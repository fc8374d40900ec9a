/*
 * Serves in-memory resources over HTTP/1.1 on a free local port. Bytes from each socket collect in
 * a per-socket buffer until a blank line ends a header block. Each parsed request is recorded,
 * announced with requested() and answered by serve() from the resource registered for its path, or
 * with a 404. Resources can ask for ranges, redirects, a different GET status, an endless body, or
 * a body sent in timed pieces, held, cut or stalled. Only header blocks are parsed.
 */
#include "testhttpserver.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    // Any other code gets the generic phrase "Status"; clients read the number.
    default: return "Status";
    }
}
} // namespace

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // The sockets die with the server; their last signals must not reach this half-gone object.
    const auto sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        disconnect(socket, nullptr, this, nullptr);
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system pick a free port, and url() reads back the one chosen.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void TestHttpServer::setResource(const QByteArray &path, const Resource &resource)
{
    // Replaces any earlier resource at the same path; the change applies to requests served after
    // it.
    m_resources.insert(path, resource);
}

QList<TestHttpServer::Request> TestHttpServer::requests(const QByteArray &method) const
{
    QList<Request> result;
    for (const Request &r : m_requests) {
        if (r.method == method)
            result.append(r);
    }
    return result;
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops the closed socket's partial request; deleteLater, because the socket is still
            // emitting.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Loops so that several requests arriving in one read are each answered in order.
    for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        // Splits on '\n' only; the trims below remove the trailing '\r'.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            // colon > 0 skips lines with no header name. Names are stored lowercased and values
            // trimmed.
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        m_requests.append(request);
        emit requested(request.method, request.path);
        serve(socket, request);
    }
}

void TestHttpServer::serve(QTcpSocket *socket, const Request &request)
{
    const bool isGet = request.method == "GET";
    // Exact match on the path as sent, query string included.
    Resource *resource = m_resources.contains(request.path) ? &m_resources[request.path]
                                                             : nullptr;
    Resource missing;
    missing.status = 404;
    missing.body = "<html>not found</html>";
    if (!resource)
        resource = &missing;

    int status = resource->status;
    // A non-zero getStatus overrides the status for GET only, e.g. HEAD gets 200 while GET gets
    // 404.
    if (isGet && resource->getStatus != 0)
        status = resource->getStatus;
    QByteArray body = resource->body;
    // Error statuses send a generated page instead of the resource body, and redirects send no
    // body.
    if (status >= 400)
        body = "<html>error " + QByteArray::number(status) + "</html>";
    else if (status >= 300)
        body.clear();

    QByteArray headers;
    const qint64 size = body.size();
    // Ranges are honoured only for a 200 GET of a resource that advertises Accept-Ranges and is
    // not endless. A Range header that doesn't match the pattern gets the full body.
    if (status == 200 && isGet && !resource->acceptRanges.isEmpty() && !resource->endless
        && request.hasHeader("Range")) {
        static const QRegularExpression re(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto m = re.match(QString::fromLatin1(request.header("Range")));
        if (m.hasMatch()) {
            const qint64 from = m.captured(1).toLongLong();
            qint64 to = m.captured(2).isEmpty() ? size - 1 : m.captured(2).toLongLong();
            to = qMin(to, size - 1);
            if (from >= size) {
                status = 416;
                headers += "Content-Range: bytes */" + QByteArray::number(size) + "\r\n";
                body.clear();
            } else {
                status = 206;
                headers += "Content-Range: bytes " + QByteArray::number(from) + '-'
                           + QByteArray::number(to) + '/' + QByteArray::number(size) + "\r\n";
                body = body.mid(from, to - from + 1);
            }
        }
    }
    if (!resource->acceptRanges.isEmpty())
        headers += "Accept-Ranges: " + resource->acceptRanges + "\r\n";
    if (!resource->location.isEmpty())
        headers += "Location: " + resource->location + "\r\n";
    headers += "Content-Type: application/octet-stream\r\n";
    // An empty body is never endless; it falls back to Content-Length 0.
    const bool endless = resource->endless && status == 200 && !body.isEmpty();
    if (endless) {
        // No Content-Length, so the client can only tell the end by the connection closing.
        headers += "Connection: close\r\n";
    } else {
        headers += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        headers += "Connection: keep-alive\r\n";
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n"
                  + headers + "\r\n");
    // Non-GET methods get the status line and headers only.
    if (!isGet)
        return;

    if (endless) {
        // Topped up whenever the client has taken most of what was written.
        const auto more = [socket, body] {
            while (socket->state() == QAbstractSocket::ConnectedState
                   && socket->bytesToWrite() < 4 * body.size() + 64 * 1024)
                socket->write(body);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    } else if (resource->trickleMs > 0) {
        auto *timer = new QTimer(socket);
        // Shared, so the position survives between ticks of the copied lambda.
        auto sent = std::make_shared<qint64>(0);
        // A piece size below 1 is raised to 1, so every tick advances the transfer.
        const int piece = qMax(1, resource->trickleBytes);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent, piece] {
            socket->write(body.mid(*sent, piece));
            *sent += piece;
            if (*sent >= body.size())
                timer->stop();
        });
        timer->start(resource->trickleMs);
    } else if (resource->holdAfter >= 0) {
        // Sends the first holdAfter bytes and never the rest. Resetting the field makes the next
        // request for this path get the whole body.
        socket->write(body.left(resource->holdAfter));
        resource->holdAfter = -1;
    } else if (resource->cutAfter >= 0) {
        socket->write(body.left(resource->cutAfter));
        resource->cutAfter = -1;
        // The cut happens once; the next request for this path is served in full.
        socket->disconnectFromHost();
    } else if (resource->stallAfter >= 0) {
        socket->write(body.left(resource->stallAfter));
        const QByteArray rest = body.mid(resource->stallAfter);
        // The rest follows after stallMs. The socket is the context, so nothing is written if the
        // socket is gone by then.
        QTimer::singleShot(resource->stallMs, socket, [socket, rest] { socket->write(rest); });
        resource->stallAfter = -1;
    } else {
        socket->write(body);
    }
}
