/*
 * Accepts loopback connections and plays a Script on each one: byte writes, each after its own
 * delay, then an end that closes, resets or keeps the socket. The script comes from m_router;
 * setScript installs a router that returns the same script for any request. Each connection first
 * asks the router with an empty request whether to wait for a request head, and if so the script
 * is chosen only once that head has arrived. When m_maxOpen is set, accepting pauses at that many
 * open sockets and resumes as they disconnect; m_peakOpen keeps the most open at once.
 */
#include "support/scriptedserver.h"

#include <QPointer>

#include <memory>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

ScriptedServer::ScriptedServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // A m_maxOpen of 0 means no limit; otherwise connections beyond it stay pending until a
        // disconnect frees a place.
        while ((m_maxOpen == 0 || m_open < m_maxOpen) && m_server.hasPendingConnections())
            serve(m_server.nextPendingConnection());
    });
}

ScriptedServer::~ScriptedServer()
{
    m_server.close();
}

bool ScriptedServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void ScriptedServer::setScript(const Script &script)
{
    // The script is captured by value, so later changes to the caller's copy do not reach
    // connections.
    m_router = [script](const QByteArray &) { return script; };
}

ScriptedServer::Script ScriptedServer::answer(const QByteArray &bytes, End end)
{
    Script script;
    script.steps.append(Step{bytes, 0});
    script.end = end;
    return script;
}

void ScriptedServer::serve(QTcpSocket *socket)
{
    ++m_connections;
    // m_peakOpen is the highest m_open seen; e.g. three overlapping connections leave it at 3 even
    // after all of them close.
    m_peakOpen = qMax(m_peakOpen, ++m_open);
    // Pausing at the limit leaves further connections waiting for the disconnected handler below
    // to take them.
    if (m_maxOpen > 0 && m_open >= m_maxOpen)
        m_server.pauseAccepting();
    connect(socket, &QAbstractSocket::disconnected, this, [this] {
        --m_open;
        if (m_maxOpen > 0 && m_open < m_maxOpen) {
            m_server.resumeAccepting();
            // Connections that queued meanwhile are taken now.
            while (m_open < m_maxOpen && m_server.hasPendingConnections())
                serve(m_server.nextPendingConnection());
        }
    });
    socket->setParent(this);
    auto received = std::make_shared<QByteArray>();

    auto start = [this, socket, received] {
        m_requests.append(*received);
        // The router sees all bytes received so far: the request head when waiting, or nothing
        // when not.
        const Script script = m_router ? m_router(*received) : Script();
        Q_EMIT requestReceived();
        runStep(socket, script, 0);
    };

    // The flag comes from calling the router with an empty request, so a router that picks scripts
    // by request must set waitForRequest as wanted for an empty one.
    const Script preview = m_router ? m_router(QByteArray()) : Script();
    if (!preview.waitForRequest) {
        // Even without waiting, the script starts from the event loop, after this function
        // returns.
        QTimer::singleShot(0, socket, start);
        return;
    }
    auto started = std::make_shared<bool>(false);
    const auto read = [socket, received, started, start] {
        received->append(socket->readAll());
        // The started flag means only the first head picks the script; later bytes are buffered
        // but start nothing.
        if (!*started && received->contains("\r\n\r\n")) {
            *started = true;
            start();
        }
    };
    connect(socket, &QIODevice::readyRead, socket, read);
    // A connection that waited its turn may hold its request already.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, socket, read);
}

void ScriptedServer::runStep(QTcpSocket *socket, const Script &script, int index)
{
    QPointer<QTcpSocket> guard(socket);
    // Steps run in order, each delay counted from the previous write; once the socket is gone or
    // no longer connected, the remaining steps and the end are skipped.
    if (index < script.steps.size()) {
        const Step &step = script.steps.at(index);
        QTimer::singleShot(step.delayMs, socket, [this, guard, script, index] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return;
            guard->write(script.steps.at(index).bytes);
            guard->flush();
            runStep(guard, script, index + 1);
        });
        return;
    }
    // The end comes endDelayMs after the last step; KeepOpen leaves closing to the client.
    QTimer::singleShot(script.endDelayMs, socket, [guard, script] {
        if (!guard)
            return;
        switch (script.end) {
        case End::Close:
            guard->disconnectFromHost();
            break;
        case End::Reset: {
#ifdef Q_OS_UNIX
            // A zero linger time makes the close a reset (RST) rather than a FIN.
            const struct linger hard = {1, 0};
            ::setsockopt(int(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
            // Without the linger setting, which is only made on Unix, abort is the only step taken
            // here.
            guard->abort();
            break;
        }
        case End::KeepOpen:
            break;
        }
    });
}
