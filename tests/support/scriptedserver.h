#ifndef CARTOLLE_TESTS_SCRIPTEDSERVER_H
#define CARTOLLE_TESTS_SCRIPTEDSERVER_H

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QVector>

#include <functional>

// A loopback HTTP server whose every answer follows a script: bytes sent in
// steps with pauses between them, then the connection closed, reset or left
// open. It records the request bytes each connection sent.
class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    enum class End { Close, Reset, KeepOpen };

    struct Step
    {
        QByteArray bytes;
        int delayMs = 0; // pause before these bytes are sent
    };

    struct Script
    {
        QVector<Step> steps;
        End end = End::Close;
        int endDelayMs = 0;
        bool waitForRequest = true; // answer once the request's empty line arrived
    };

    // The script for a request, chosen by its bytes (for a server whose pages differ).
    using Router = std::function<Script(const QByteArray &request)>;

    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }

    void setScript(const Script &script);
    void setRouter(Router router) { m_router = std::move(router); }

    static Script answer(const QByteArray &bytes, End end = End::Close);

    const QVector<QByteArray> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    // Takes no new connection while this many are open (0: no limit); the
    // rest wait in the listen queue, as with a server of few workers.
    void setMaxOpenConnections(int count) { m_maxOpen = count; }
    // The most connections that were open at once.
    int peakOpenConnections() const { return m_peakOpen; }

Q_SIGNALS:
    void requestReceived();

private:
    void serve(class QTcpSocket *socket);
    void runStep(QTcpSocket *socket, const Script &script, int index);

    QTcpServer m_server;
    Router m_router;
    QVector<QByteArray> m_requests;
    int m_connections = 0;
    int m_open = 0;
    int m_peakOpen = 0;
    int m_maxOpen = 0;
};

#endif
