#ifndef CARTOLLE_WEB_HTTPCLIENT_H
#define CARTOLLE_WEB_HTTPCLIENT_H

#include "web/fetchfailure.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QSocketNotifier;
class HttpTransfer;

// The one HTTP client of a crawl: the connections it keeps alive, the TLS
// sessions it resumes and the host names it has looked up are shared by
// every transfer it carries. Transfers run on the event loop of the thread
// that made the client; each reports its end once, from the event loop and
// never from inside the library, so whoever hears it may start or cancel
// transfers there.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    // Connections kept to one host at the most. Over HTTP/1.1 each carries
    // one request at a time, and requests past six wait here, their time
    // not yet counting; once a host has answered over HTTP/2, its connections
    // carry up to maxStreams of them at once, streamsPerConnection() each.
    static constexpr long maxHostConnections = 6;
    static constexpr int maxStreams = 100;
    // Header lines of one answer: all of them together at the most.
    static constexpr qsizetype maxHeaderBytes = 256 * 1024;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Who is asking, sent with every request.
    QString userAgent() const { return m_userAgent; }
    void setUserAgent(const QString &agent) { m_userAgent = agent; }
    // More certificate authorities to trust (a PEM file), besides the
    // system's. Empty for the system's alone.
    QString caFile() const { return m_caFile; }
    void setCaFile(const QString &file) { m_caFile = file; }
    // The proxy every request goes through ("http://proxy:3128"); empty for
    // the http_proxy, https_proxy and no_proxy environment variables.
    QString proxy() const { return m_proxy; }
    void setProxy(const QString &proxy) { m_proxy = proxy; }
    // Whether a new TLS connection resumes a session of an earlier one.
    bool sessionResumption() const { return m_sessionResumption; }
    void setSessionResumption(bool resume) { m_sessionResumption = resume; }

    // The defaults every new client starts from, for programs and tests that
    // set them once (cartolle-cli's --ca-file, a test's own authority).
    static void setDefaultCaFile(const QString &file);
    static void setDefaultProxy(const QString &proxy);
    static void setDefaultUserAgent(const QString &agent);
    // Host names answered without asking DNS, as "host:port:address" (a
    // test's own names for 127.0.0.1 in a namespace without a resolver).
    static void setDefaultResolve(const QStringList &entries);
    // "Cartolle/1.0 (+productPage)", the version from the build.
    static QString standardUserAgent(const QString &productPage);

    // HTTP/2 streams one connection carries at once, 1 to maxStreams (all of
    // them by default); the requests past them open another connection to
    // the host, up to maxHostConnections. Through a proxy, one connection
    // carries them all.
    int streamsPerConnection() const { return m_streamsPerConnection; }
    void setStreamsPerConnection(int streams);

    // Connections carrying a transfer now (kept-alive idle ones are not counted).
    int socketsInUse() const { return m_socketsInUse; }

private:
    friend class HttpTransfer;

    struct Socket;

    void start(HttpTransfer *transfer);
    void stop(HttpTransfer *transfer);
    void startWaiting(const QByteArray &origin);
    void carry(HttpTransfer *transfer); // hands it to the library
    bool goesThroughProxy() const;
    int capacityFor(const QByteArray &origin) const;
    void act(qintptr socket, int events);
    void collectFinished();
    void watchSocket(qintptr socket, int what, Socket *known);

    static int onSocket(void *easy, qintptr socket, int what, void *client, void *known);
    static int onTimer(void *multi, long milliseconds, void *client);

    void *m_multi = nullptr;
    void *m_share = nullptr;
    QTimer m_timer;
    bool m_collecting = false;
    int m_socketsInUse = 0;
    QString m_userAgent;
    QString m_caFile;
    QString m_proxy;
    bool m_proxyInEnvironment = false; // a proxy variable libcurl reads is set
    bool m_sessionResumption = true;
    int m_streamsPerConnection = maxStreams;
    void *m_resolve = nullptr; // the library's list of those entries
    QSet<HttpTransfer *> m_transfers;
    QHash<QByteArray, int> m_busy;          // transfers the library carries, by origin
    QList<HttpTransfer *> m_waiting;        // in the order they were started
    QSet<QByteArray> m_multiplexing;        // origins that answered over HTTP/2
};

// One request and its answer: the status line and header lines as the
// server sent them (an HTTP/2 answer written the same way), then the body,
// decoded from its content coding, all held once as bytes.
class HttpTransfer
{
public:
    enum class Ending {
        Complete,
        Cut,            // the body passed the answer limit and was cut there
        HeaderTooLarge, // the header lines passed their limit
        Failed,         // the library's error() says why
    };

    explicit HttpTransfer(HttpClient *client);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    // url is sent as it is: it must already be percent-encoded.
    void start(const QByteArray &url, qint64 answerLimit, int timeLimitMs,
               const QList<QByteArray> &extraHeaders, std::function<void()> finished);
    // Ends the transfer under way without a report.
    void cancel();
    bool isRunning() const { return m_running; }

    const QByteArray &answer() const { return m_answer; }
    QByteArray takeAnswer();
    Ending ending() const { return m_ending; }
    // Why the transfer failed, when it did.
    FetchFailure failure() const;
    // The HTTP version the answer came in (10, 11 or 20), 0 if none.
    int httpVersion() const { return m_httpVersion; }
    // How long the server took to answer: from the request's sending (its
    // connection made) to the answer's first byte; -1 if none came.
    qint64 answerMicroseconds() const { return m_answerMicroseconds; }

private:
    friend class HttpClient;

    static size_t onHeader(char *data, size_t size, size_t count, void *transfer);
    static size_t onBody(char *data, size_t size, size_t count, void *transfer);
    void ended(int result);

    HttpClient *m_client;
    void *m_easy = nullptr;
    void *m_headers = nullptr;
    QByteArray m_answer;
    qsizetype m_headerBytes = 0;
    bool m_headerComplete = false;
    qint64 m_bodyBytes = 0;
    qint64 m_answerLimit = 0;
    QByteArray m_origin; // "https://host:port" of the address
    bool m_running = false;
    bool m_waiting = false; // started, but not yet handed to the library
    Ending m_ending = Ending::Complete;
    int m_error = 0;
    char m_errorText[256] = {};
    int m_httpVersion = 0;
    qint64 m_answerMicroseconds = -1;
    std::function<void()> m_finished;
};

#endif
