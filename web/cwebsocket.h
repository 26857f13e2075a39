#ifndef CARTOLLE_WEB_CWEBSOCKET_H
#define CARTOLLE_WEB_CWEBSOCKET_H

#include "web/fetchfailure.h"
#include "web/httpclient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <optional>

namespace Orv {
namespace RaVar {
namespace Web {

// Fetches one page at a time through an HttpClient and reports the end of
// each fetch with exactly one of its two signals. Fetchers that share a
// client share its kept-alive connections and TLS sessions. It derives from
// QThread but its thread is never started: the client is driven by the event
// loop of the thread that made it, and the signals reach their receivers as
// direct calls from that loop, never from inside the HTTP library.
class CWebSocket : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost)
    Q_PROPERTY(QString path READ path WRITE setPath)
    Q_PROPERTY(int port READ port WRITE setPort)
    Q_PROPERTY(QString cookie READ cookie WRITE setCookie)
    Q_PROPERTY(QString referrer READ referrer WRITE setReferrer)
    Q_PROPERTY(QString responseText READ responseText)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(bool secure READ isSecure WRITE setSecure)

public:
    // A fetch may last this long from the moment it starts, however the
    // answer trickles in.
    static constexpr int defaultTimeLimit = 25000;
    // An answer's body is read up to this many bytes, counted after its
    // content coding is undone; the rest is not waited for.
    static constexpr qint64 defaultAnswerLimit = 15 * 1024 * 1024;

    // A fetcher without a client makes one of its own.
    explicit CWebSocket(QObject *parent = nullptr, int tag = 0, HttpClient *client = nullptr);
    ~CWebSocket() override;

    // Starts one fetch of path from host on port. It may be called from
    // inside either signal.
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
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Lines sent with the next requests besides the client's own
    // ("If-None-Match: ..."), each without its line end.
    void setExtraHeaders(const QList<QByteArray> &lines) { m_extraHeaders = lines; }

    // The last answer delivered: its status line and header lines as the
    // server sent them (an HTTP/2 answer written as HTTP/1.1 writes it), the
    // empty line, and the body decoded from its content coding. Held once.
    const QByteArray &responseBytes() const { return m_response; }
    // The same, one character a byte (Latin-1).
    QString responseText() const { return QString::fromLatin1(m_response); }
    // Gives the answer up, leaving none held.
    QByteArray takeResponse() { return std::exchange(m_response, QByteArray()); }
    // Bytes held for the fetch under way and the last answer.
    qint64 heldBytes() const { return m_response.size() + m_transfer.answer().size(); }
    // The HTTP version of the last answer: 10, 11 or 20; 0 if none.
    int httpVersion() const { return m_httpVersion; }
    // How long the server took to begin the last answer, from the request's
    // sending; -1 if none came.
    qint64 answerMicroseconds() const { return m_transfer.answerMicroseconds(); }

    // Fetch over TLS, with the host name sent for SNI and checked against
    // the server's certificate. A certificate that does not verify fails the fetch.
    bool isSecure() const { return m_secure; }
    void setSecure(bool secure) { m_secure = secure; }

    int timeLimit() const { return m_timeLimit; }
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    qint64 answerLimit() const { return m_answerLimit; }
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }

    HttpClient *client() const { return m_client; }

    // Why the last fetch failed (after dataRetrievalError()), or
    // FetchFailure::AnswerCut when the answer it delivered was cut at the
    // answer limit; None otherwise.
    FetchFailure failure() const { return m_failure; }

Q_SIGNALS:
    void dataRetrieved();
    void dataRetrievalError();

protected:
    void run() override;

private:
    void transferEnded();

    QString m_host;
    QString m_path;
    std::optional<QString> m_cookie;
    std::optional<QString> m_referrer;
    QList<QByteArray> m_extraHeaders;
    int m_port = 80;
    int m_tag = 0;
    bool m_secure = false;
    int m_timeLimit = defaultTimeLimit;
    qint64 m_answerLimit = defaultAnswerLimit;

    HttpClient *m_client;
    HttpTransfer m_transfer;
    QByteArray m_response;
    int m_httpVersion = 0;
    FetchFailure m_failure = FetchFailure::None;
};

// The address of a fetch as it goes on the wire: the scheme, the host (an
// IPv6 literal in brackets), the port unless it is the scheme's own, and
// the path with what may not stand raw in a request percent-encoded, so that
// no space, control character or line end reaches the request.
QByteArray requestAddress(const QString &host, int port, bool secure, const QString &path);

} // namespace Web
} // namespace RaVar
} // namespace Orv

#endif
