#ifndef CARTOLLE_WEB_CWEBSOCKET_H
#define CARTOLLE_WEB_CWEBSOCKET_H

#include "web/fetchfailure.h"

#include <QAbstractSocket>
#include <QString>
#include <QThread>
#include <QTimer>

#include <optional>

class QSslSocket;

namespace Orv {
namespace RaVar {
namespace Web {

// Fetches one page at a time with a hand-built HTTP/1.0 GET and reports the
// end of each fetch with exactly one of its two signals. It derives from
// QThread but its thread is never started: the socket and the timer are
// driven by the event loop of the thread that made it, and the signals reach
// their receivers as direct calls from inside the fetcher's handlers.
class CWebSocket : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost)
    Q_PROPERTY(QString path READ path WRITE setPath)
    Q_PROPERTY(int port READ port WRITE setPort)
    Q_PROPERTY(QString cookie READ cookie WRITE setCookie)
    Q_PROPERTY(QString referrer READ referrer WRITE setReferrer)
    Q_PROPERTY(QString receiveBuffer READ receiveBuffer WRITE setReceiveBuffer)
    Q_PROPERTY(QString responseText READ responseText)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(bool secure READ isSecure WRITE setSecure)

public:
    // A fetch may last this long from the moment the connection is made.
    static constexpr int defaultTimeLimit = 25000;
    // An answer is read up to this many bytes; the rest is not waited for.
    static constexpr qint64 defaultAnswerLimit = 15 * 1024 * 1024;

    explicit CWebSocket(QObject *parent = nullptr, int tag = 0);
    ~CWebSocket() override;

    // Starts one fetch of path from host on port. The connection is opened
    // from the event loop, so fetch() may be called from inside either signal.
    void fetch();
    // Ends the fetch under way, if any, without a signal.
    void cancel();

    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    QString cookie() const { return m_cookie.value_or(QString()); }
    void setCookie(const QString &cookie) { m_cookie = cookie; }
    QString referrer() const { return m_referrer.value_or(QString()); }
    void setReferrer(const QString &referrer) { m_referrer = referrer; }
    QString receiveBuffer() const { return m_receiveBuffer; }
    void setReceiveBuffer(const QString &text) { m_receiveBuffer = text; }
    QString responseText() const { return m_responseText; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Fetch over TLS, with the host name sent for SNI and checked against
    // the server's certificate. A certificate that does not verify fails the fetch.
    bool isSecure() const { return m_secure; }
    void setSecure(bool secure) { m_secure = secure; }

    // TLS session resumption: the session ticket the last connection got
    // (empty if none), and the one the next connection offers.
    void setSessionResumption(bool resume) { m_resumption = resume; }
    QByteArray sessionTicket() const { return m_sessionTicket; }
    void setSessionTicket(const QByteArray &ticket) { m_sessionTicket = ticket; }

    int timeLimit() const { return m_timeLimit; }
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    qint64 answerLimit() const { return m_answerLimit; }
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }

    // Why the last fetch failed (after dataRetrievalError()), or
    // FetchFailure::AnswerCut when the answer it delivered was cut at the
    // answer limit; None otherwise.
    FetchFailure failure() const { return m_failure; }

Q_SIGNALS:
    void dataRetrieved();
    void dataRetrievalError();

private Q_SLOTS:
    void onConnect();
    void onDisconnect();
    void onDataArrival();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();

protected:
    void run() override;

private:
    enum class Outcome { Retrieved, Failed };

    void fail(FetchFailure failure);

    void startConnection();
    void sendRequest();
    void readAvailable();
    void finish(Outcome outcome);
    void closeSocket();

    QString m_host;
    QString m_path;
    std::optional<QString> m_cookie;
    std::optional<QString> m_referrer;
    QString m_receiveBuffer;
    int m_port = 80;
    QTimer timer;
    QSslSocket *socket = nullptr;
    QString m_responseText;
    int m_tag = 0;

    bool m_secure = false;
    bool m_resumption = false;
    QByteArray m_sessionTicket;
    int m_timeLimit = defaultTimeLimit;
    qint64 m_answerLimit = defaultAnswerLimit;

    // The state of the fetch under way. A fetch ends exactly once; whatever
    // the socket reports after that, or while the fetcher closes it itself,
    // belongs to no fetch and is ignored.
    quint64 m_fetchNumber = 0;
    bool m_fetching = false;
    bool m_requestSent = false;
    bool m_closing = false;
    qint64 m_received = 0;
    FetchFailure m_failure = FetchFailure::None;
};

} // namespace Web
} // namespace RaVar
} // namespace Orv

#endif
