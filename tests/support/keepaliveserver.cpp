/*
 * Plays router-chosen replies over loopback TCP. Each accepted socket gets a connection number in
 * accept order and its own buffer. Each complete request head, ending in a blank line, is cut from
 * that buffer and recorded. The head is then passed to the router with the connection number and
 * the request's index on that connection. The reply bytes are written at once or dripped a byte
 * per tick, and the socket is then kept, closed after the bytes, or aborted with nothing sent.
 */
#include "support/keepaliveserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Writes one byte now and schedules the rest after dripMs, so then runs once every byte is out;
// e.g. 3 bytes at 10 ms end with then about 30 ms after the first byte.
void drip(QPointer<QTcpSocket> socket, QByteArray bytes, int dripMs, std::function<void()> then)
{
    if (!socket)
        return;
    if (bytes.isEmpty()) {
        then();
        return;
    }
    socket->write(bytes.left(1));
    socket->flush();
    // The socket is the timer's context, and the QPointer check above ends the chain once the
    // socket has been deleted.
    QTimer::singleShot(dripMs, socket, [socket, rest = bytes.mid(1), dripMs, then] { drip(socket, rest, dripMs, then); });
}

} // namespace

KeepAliveServer::KeepAliveServer(Router router, QObject *parent)
    : QObject(parent)
    , m_router(std::move(router))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            const int connection = m_connections++;
            // Shared so that the buffer and the reply counter belong to this connection and live
            // as long as its readyRead handler.
            auto received = std::make_shared<QByteArray>();
            auto answered = std::make_shared<int>(0);
            connect(socket, &QIODevice::readyRead, socket, [this, socket, received, answered, connection] {
                received->append(socket->readAll());
                qsizetype end;
                // Loops because one read may carry several pipelined heads; anything after a head,
                // a body included, is counted as part of the next request.
                while ((end = received->indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray request = received->left(end + 4);
                    received->remove(0, end + 4);
                    m_requests.append(request);
                    const Reply reply = m_router(request, connection, (*answered)++);
                    QPointer<QTcpSocket> guard(socket);
                    auto finish = [guard, then = reply.then] {
                        if (guard && then != Reply::Then::Keep)
                            guard->disconnectFromHost();
                    };
                    // Returning here leaves any heads still buffered on this socket unanswered.
                    if (reply.then == Reply::Then::CloseUnanswered) {
                        socket->abort();
                        return;
                    }
                    if (reply.dripMs > 0) {
                        drip(guard, reply.bytes, reply.dripMs, finish);
                    } else {
                        socket->write(reply.bytes);
                        finish();
                    }
                }
            });
        }
    });
}

QByteArray KeepAliveServer::chunked(const QByteArray &body)
{
    QByteArray out;
    // Example: a 5000-byte body gives "1000" with 4096 bytes, then "388" with 904 bytes, then "0"
    // and a blank line; an empty body gives only the terminator.
    for (qsizetype at = 0; at < body.size(); at += 4096) {
        const QByteArray piece = body.mid(at, 4096);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}
