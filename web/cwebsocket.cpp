#include "web/cwebsocket.h"

#include "web/httprequest.h"

#include <QScopedValueRollback>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>

namespace Orv {
namespace RaVar {
namespace Web {

namespace {

FetchFailure failureFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return FetchFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return FetchFailure::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return FetchFailure::TimedOut;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
        return FetchFailure::CertificateUntrusted;
    case QAbstractSocket::RemoteHostClosedError:
        return FetchFailure::ClosedEarly;
    default:
        return FetchFailure::NetworkError;
    }
}

} // namespace

CWebSocket::CWebSocket(QObject *parent, int tag)
    : QThread(parent)
    , socket(new QSslSocket(this))
    , m_tag(tag)
{
    connect(socket, &QAbstractSocket::connected, this, &CWebSocket::onConnect);
    connect(socket, &QAbstractSocket::disconnected, this, &CWebSocket::onDisconnect);
    connect(socket, &QIODevice::readyRead, this, &CWebSocket::onDataArrival);
    connect(socket, &QAbstractSocket::errorOccurred, this, &CWebSocket::onError);
    connect(socket, &QSslSocket::encrypted, this, &CWebSocket::sendRequest);
    // A server may hand out its ticket after the handshake (TLS 1.3).
    connect(socket, &QSslSocket::newSessionTicketReceived, this, [this] {
        if (m_resumption)
            m_sessionTicket = socket->sslConfiguration().sessionTicket();
    });
    connect(&timer, &QTimer::timeout, this, &CWebSocket::onTimeout);
    timer.setInterval(m_timeLimit);
    timer.stop();
}

CWebSocket::~CWebSocket()
{
    // Nothing is reported once destruction has begun.
    m_fetching = false;
    timer.stop();
    closeSocket();
    delete socket;
}

void CWebSocket::run()
{
    exec();
}

void CWebSocket::fetch()
{
    m_receiveBuffer.clear();
    m_received = 0;
    m_requestSent = false;
    m_failure = FetchFailure::None;
    m_fetching = true;
    const quint64 number = ++m_fetchNumber;
    // Opening the connection from inside a socket handler would have the socket's
    // own clean-up run over the new connection once the handler returns.
    QMetaObject::invokeMethod(this, [this, number] {
        if (m_fetching && number == m_fetchNumber)
            startConnection();
    }, Qt::QueuedConnection);
}

void CWebSocket::cancel()
{
    m_fetching = false;
    timer.stop();
    closeSocket();
}

void CWebSocket::startConnection()
{
    closeSocket();
    const auto port = quint16(m_port);
    if (m_secure) {
        // Certificates are checked as on any connection; only the handshake
        // is shortened when the server takes the ticket back.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, !m_resumption);
        if (m_resumption && !m_sessionTicket.isEmpty())
            configuration.setSessionTicket(m_sessionTicket);
        socket->setSslConfiguration(configuration);
        socket->connectToHostEncrypted(m_host, port, QIODevice::ReadWrite);
    } else {
        socket->connectToHost(m_host, port, QIODevice::ReadWrite);
    }
}

void CWebSocket::onConnect()
{
    if (!m_fetching || m_closing)
        return;
    timer.setInterval(m_timeLimit);
    timer.start();
    if (!m_secure)
        sendRequest();
    // Over TLS the request goes out once the handshake is done (encrypted()).
}

void CWebSocket::sendRequest()
{
    if (!m_fetching || m_closing)
        return;
    // Under TLS 1.2 the session comes with the handshake; under TLS 1.3 it
    // comes later, as newSessionTicketReceived().
    if (m_secure && m_resumption && !socket->sslConfiguration().sessionTicket().isEmpty())
        m_sessionTicket = socket->sslConfiguration().sessionTicket();
    m_requestSent = true;
    socket->write(buildGetRequest(hostHeaderValue(m_host, m_port, m_secure), m_path, m_referrer, m_cookie));
}

void CWebSocket::onDataArrival()
{
    if (!m_fetching || m_closing)
        return;
    readAvailable();
    if (m_received >= m_answerLimit) {
        m_failure = FetchFailure::AnswerCut;
        finish(Outcome::Retrieved);
    }
}

void CWebSocket::readAvailable()
{
    const qint64 room = m_answerLimit - m_received;
    if (room <= 0)
        return;
    QByteArray chunk = socket->read(room);
    m_received += chunk.size();
    // A NUL byte is dropped on its own, so the text does not depend on how
    // the answer was split into reads.
    chunk.erase(std::remove(chunk.begin(), chunk.end(), '\0'), chunk.end());
    m_receiveBuffer += QString::fromLatin1(chunk);
}

void CWebSocket::onDisconnect()
{
    if (!m_fetching || m_closing)
        return;
    readAvailable();
    // A TLS connection that ends before its handshake has carried no answer.
    if (m_requestSent)
        finish(Outcome::Retrieved);
    else
        fail(FetchFailure::ClosedEarly);
}

void CWebSocket::onError(QAbstractSocket::SocketError error)
{
    if (!m_fetching || m_closing)
        return;
    // The server closing the connection is the normal end of an answer;
    // the disconnection that follows completes the fetch.
    if (error == QAbstractSocket::RemoteHostClosedError && m_requestSent)
        return;
    fail(failureFor(error));
}

void CWebSocket::onTimeout()
{
    if (!m_fetching || m_closing)
        return;
    fail(FetchFailure::TimedOut);
}

void CWebSocket::fail(FetchFailure failure)
{
    m_failure = failure;
    finish(Outcome::Failed);
}

void CWebSocket::finish(Outcome outcome)
{
    m_fetching = false;
    timer.stop();
    if (outcome == Outcome::Retrieved)
        m_responseText = m_receiveBuffer;
    closeSocket();
    // Last step: the receiver may start the next fetch from here.
    if (outcome == Outcome::Retrieved)
        Q_EMIT dataRetrieved();
    else
        Q_EMIT dataRetrievalError();
}

void CWebSocket::closeSocket()
{
    // Closing a connected socket reports the disconnection at once; the guard
    // keeps that report from ending a fetch a second time.
    QScopedValueRollback<bool> guard(m_closing, true);
    if (socket->state() != QAbstractSocket::UnconnectedState || socket->isOpen())
        socket->abort();
}

} // namespace Web
} // namespace RaVar
} // namespace Orv
