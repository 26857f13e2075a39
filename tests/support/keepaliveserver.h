#ifndef CARTOLLE_TESTS_KEEPALIVESERVER_H
#define CARTOLLE_TESTS_KEEPALIVESERVER_H

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QVector>

#include <functional>

// A loopback HTTP/1.1 server that answers every request of a connection in
// turn, for what happens on a kept-alive connection. A reply's bytes are
// sent as they are (so they may lie about their own framing), sent a byte at
// a time when dripped, and the connection is then kept, closed, or closed
// without sending anything.
class KeepAliveServer : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        QByteArray bytes;
        enum class Then { Keep, Close, CloseUnanswered } then = Then::Keep;
        int dripMs = 0; // pause before each byte; 0 sends them at once
    };
    // The reply to the Nth request (from 0) of the server's Mth connection.
    using Router = std::function<Reply(const QByteArray &request, int connection, int requestOnConnection)>;

    explicit KeepAliveServer(Router router, QObject *parent = nullptr);
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    int connectionCount() const { return m_connections; }
    // Every request head received, in order.
    const QVector<QByteArray> &requests() const { return m_requests; }

    // A body of n bytes, framed as chunks of at most 4096 bytes.
    static QByteArray chunked(const QByteArray &body);

private:
    QTcpServer m_server;
    Router m_router;
    int m_connections = 0;
    QVector<QByteArray> m_requests;
};

#endif
