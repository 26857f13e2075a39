// The HTTP client is libcurl's multi interface, driven from Qt's event loop
// (a QSocketNotifier for each socket libcurl watches, one QTimer for its
// time-outs). Chosen over QNetworkAccessManager by measurement on the crawl
// benchmark and on hostile answers (bench/bench_httpclient.cpp prints the
// figures side by side):
// - CPU: fetching the generated 1,000-page site from nginx on loopback, six
//   requests in flight, libcurl spent about a third of the instructions a
//   page that QNetworkAccessManager did; most of the difference is Qt asking
//   the system's proxy configuration (libproxy) once for every request, and
//   its reply and header objects.
// - Boundedness: libcurl hands the body over as it decodes it, so the
//   answer limit counts decoded bytes and a gzip bomb is cut at the limit
//   after a few MiB of work; it bounds header lines itself, reports a body
//   shorter than its Content-Length, a broken chunk size and a reset HTTP/2
//   stream as errors of their own, closes a connection whose answer ran
//   past its Content-Length instead of reusing it, retries a GET once when a
//   kept-alive connection turns out closed, and applies one time limit to the
//   whole transfer from its start.
// - It speaks HTTP/1.1 with kept-alive connections and HTTP/2 over TLS
//   (ALPN), decodes gzip, deflate, br and zstd, resumes TLS sessions through
//   a share handle, and reads the proxy variables itself without asking
//   anything per request.
// libcurl is built here against OpenSSL (libcurl4-openssl-dev), and the one
// OpenSSL call below (allowSessionTickets) assumes it.
// Everything that knows libcurl is in this file.
#include "web/httpclient.h"

#include <QFile>
#include <QSocketNotifier>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstring>

namespace {

CURLM *multiOf(void *multi)
{
    return static_cast<CURLM *>(multi);
}

CURL *easyOf(void *easy)
{
    return static_cast<CURL *>(easy);
}

QString &defaultCaFile()
{
    static QString file;
    return file;
}

QString &defaultProxy()
{
    static QString proxy;
    return proxy;
}

QStringList &defaultResolve()
{
    static QStringList entries;
    return entries;
}

QString &defaultUserAgent()
{
    static QString agent = HttpClient::standardUserAgent(QString());
    return agent;
}

// The Accept line: pages first, anything else after them.
const char acceptLine[] = "Accept: text/html,application/xhtml+xml;q=0.9,*/*;q=0.5";

// libcurl is set up once per process, before any thread could use it.
void initialiseLibcurl()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    Q_UNUSED(done);
}

// libcurl turns TLS 1.2 session tickets off in every OpenSSL context it
// makes, so a TLS 1.2 server that resumes sessions by ticket alone (nginx
// unless it is given an ssl_session_cache) did a full handshake for each new
// connection: two round trips and the server's signature, where a resumed
// one takes one round trip. This runs as each context is made, after
// libcurl's own settings, and allows them again.
CURLcode allowSessionTickets(CURL *, void *context, void *)
{
    SSL_CTX_clear_options(static_cast<SSL_CTX *>(context), SSL_OP_NO_TICKET);
    return CURLE_OK;
}

// Whether libcurl's TLS is OpenSSL, whose contexts allowSessionTickets knows.
bool tlsIsOpenSsl()
{
    static const bool openSsl = [] {
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        return info && info->ssl_version && std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
    }();
    return openSsl;
}

int statusOfLine(QByteArrayView line)
{
    // "HTTP/x.y NNN ..." or "HTTP/2 NNN"
    const qsizetype space = line.indexOf(' ');
    if (!line.startsWith("HTTP/") || space < 0 || space + 4 > line.size())
        return 0;
    return line.sliced(space + 1, 3).toInt();
}

} // namespace

struct HttpClient::Socket
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_userAgent(defaultUserAgent())
    , m_caFile(defaultCaFile())
    , m_proxy(defaultProxy())
{
    // Read once: the environment does not change under a crawl.
    for (const char *variable : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        m_proxyInEnvironment = m_proxyInEnvironment || !qEnvironmentVariableIsEmpty(variable);
    initialiseLibcurl();
    CURLM *multi = curl_multi_init();
    m_multi = multi;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpClient::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpClient::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxHostConnections);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));

    CURLSH *share = curl_share_init();
    m_share = share;
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);

    curl_slist *resolve = nullptr;
    for (const QString &entry : std::as_const(defaultResolve()))
        resolve = curl_slist_append(resolve, entry.toLatin1().constData());
    m_resolve = resolve;

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpClient::~HttpClient()
{
    // A transfer may outlive its client (its owner is destroyed later): it is
    // taken off here and refuses to start from then on.
    const QSet<HttpTransfer *> transfers = m_transfers;
    for (HttpTransfer *transfer : transfers) {
        transfer->cancel();
        // A share handle that an easy handle still names is not freed.
        curl_easy_setopt(easyOf(transfer->m_easy), CURLOPT_SHARE, nullptr);
        transfer->m_client = nullptr;
    }
    m_timer.stop();
    curl_multi_cleanup(multiOf(m_multi));
    curl_share_cleanup(static_cast<CURLSH *>(m_share));
    curl_slist_free_all(static_cast<curl_slist *>(m_resolve));
}

void HttpClient::setDefaultCaFile(const QString &file)
{
    defaultCaFile() = file;
}

void HttpClient::setDefaultProxy(const QString &proxy)
{
    defaultProxy() = proxy;
}

void HttpClient::setDefaultResolve(const QStringList &entries)
{
    defaultResolve() = entries;
}

void HttpClient::setDefaultUserAgent(const QString &agent)
{
    defaultUserAgent() = agent;
}

QString HttpClient::standardUserAgent(const QString &productPage)
{
    QString agent = QStringLiteral("Cartolle/") + QLatin1String(CARTOLLE_VERSION);
    if (!productPage.isEmpty())
        agent += QStringLiteral(" (+") + productPage + QLatin1Char(')');
    return agent;
}

void HttpClient::setStreamsPerConnection(int streams)
{
    m_streamsPerConnection = qBound(1, streams, maxStreams);
}

bool HttpClient::goesThroughProxy() const
{
    return !m_proxy.isEmpty() || m_proxyInEnvironment;
}

void HttpClient::carry(HttpTransfer *transfer)
{
    ++m_busy[transfer->m_origin];
    // Through a proxy's tunnels one connection carries every stream: libcurl
    // 7.88 sends a stream on a second tunnel still being made, and the
    // request fails ("send: no filter connected").
    const int streams = goesThroughProxy() ? maxStreams : m_streamsPerConnection;
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_MAX_CONCURRENT_STREAMS, long(streams));
    curl_multi_add_handle(multiOf(m_multi), easyOf(transfer->m_easy));
}

int HttpClient::capacityFor(const QByteArray &origin) const
{
    return m_multiplexing.contains(origin) ? maxStreams : int(maxHostConnections);
}

void HttpClient::start(HttpTransfer *transfer)
{
    // libcurl would queue what its connections cannot carry yet, with the
    // transfer's time limit already running: the queue is kept here instead.
    if (m_busy.value(transfer->m_origin) >= capacityFor(transfer->m_origin)) {
        transfer->m_waiting = true;
        m_waiting.append(transfer);
        return;
    }
    carry(transfer);
}

void HttpClient::stop(HttpTransfer *transfer)
{
    if (transfer->m_waiting) {
        transfer->m_waiting = false;
        m_waiting.removeOne(transfer);
        return;
    }
    curl_multi_remove_handle(multiOf(m_multi), easyOf(transfer->m_easy));
    if (--m_busy[transfer->m_origin] <= 0)
        m_busy.remove(transfer->m_origin);
    if (transfer->m_httpVersion == 20)
        m_multiplexing.insert(transfer->m_origin);
    startWaiting(transfer->m_origin);
}

void HttpClient::startWaiting(const QByteArray &origin)
{
    // origin's waiting transfers start in order until its connections are
    // full again; the rest of the queue is not walked. A crawl's queue is of
    // one origin and holds every request in flight past six: walking it all
    // for every answer was 2 % of a crawl's instructions on loopback.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        HttpTransfer *transfer = *it;
        if (transfer->m_origin != origin) {
            ++it;
            continue;
        }
        if (m_busy.value(origin) >= capacityFor(origin))
            break;
        it = m_waiting.erase(it);
        transfer->m_waiting = false;
        carry(transfer);
    }
}

int HttpClient::onTimer(void *, long milliseconds, void *client)
{
    auto *self = static_cast<HttpClient *>(client);
    if (milliseconds < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(qMin<long>(milliseconds, 24L * 3600 * 1000)));
    return 0;
}

int HttpClient::onSocket(void *, qintptr socket, int what, void *client, void *known)
{
    static_cast<HttpClient *>(client)->watchSocket(socket, what, static_cast<Socket *>(known));
    return 0;
}

void HttpClient::watchSocket(qintptr socket, int what, Socket *known)
{
    // A notifier may be the one whose signal is being handled: it is switched
    // off at once and deleted later.
    auto retire = [](QSocketNotifier *&notifier) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
    };
    if (what == CURL_POLL_REMOVE) {
        if (known) {
            retire(known->read);
            retire(known->write);
            delete known;
            --m_socketsInUse;
        }
        curl_multi_assign(multiOf(m_multi), curl_socket_t(socket), nullptr);
        return;
    }
    if (!known) {
        known = new Socket;
        ++m_socketsInUse;
        curl_multi_assign(multiOf(m_multi), curl_socket_t(socket), known);
    }
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !known->read) {
        known->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(known->read, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        retire(known->read);
    }
    if (wantWrite && !known->write) {
        known->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(known->write, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        retire(known->write);
    }
}

void HttpClient::act(qintptr socket, int events)
{
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), curl_socket_t(socket), events, &running);
    collectFinished();
}

void HttpClient::collectFinished()
{
    // A report may start transfers that finish at once: one loop collects them all.
    if (m_collecting)
        return;
    m_collecting = true;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpTransfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        const int result = message->data.result;
        if (transfer && transfer->m_running)
            transfer->ended(result);
    }
    m_collecting = false;
}

HttpTransfer::HttpTransfer(HttpClient *client)
    : m_client(client)
{
    m_easy = curl_easy_init();
    m_client->m_transfers.insert(this);
}

HttpTransfer::~HttpTransfer()
{
    cancel();
    if (m_client) {
        curl_easy_setopt(easyOf(m_easy), CURLOPT_SHARE, nullptr);
        m_client->m_transfers.remove(this);
    }
    curl_easy_cleanup(easyOf(m_easy));
    curl_slist_free_all(static_cast<curl_slist *>(m_headers));
}

QByteArray HttpTransfer::takeAnswer()
{
    return std::exchange(m_answer, QByteArray());
}

void HttpTransfer::start(const QByteArray &url, qint64 answerLimit, int timeLimitMs,
                         const QList<QByteArray> &extraHeaders, std::function<void()> finished)
{
    cancel();
    m_answer.clear();
    m_headerBytes = 0;
    m_headerComplete = false;
    m_bodyBytes = 0;
    m_answerLimit = answerLimit;
    m_ending = Ending::Complete;
    m_error = 0;
    m_httpVersion = 0;
    m_answerMicroseconds = -1;
    m_finished = std::move(finished);
    if (!m_client)
        return;
    const qsizetype authorityStart = url.indexOf("://") + 3;
    const qsizetype authorityEnd = url.indexOf('/', authorityStart);
    m_origin = url.left(authorityEnd < 0 ? url.size() : authorityEnd);

    CURL *easy = easyOf(m_easy);
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    m_errorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(easy, CURLOPT_SHARE, m_client->m_share);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    static const bool trace = qEnvironmentVariableIsSet("CARTOLLE_HTTP_TRACE");
    curl_easy_setopt(easy, CURLOPT_VERBOSE, long(trace));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are the crawl's: each hop is a row of its own.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Over TLS a new request waits for a connection that may carry it
    // alongside others (HTTP/2) rather than opening one more; plain HTTP
    // is HTTP/1.1, one request a connection at a time.
    const bool secure = url.startsWith("https:");
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, long(secure));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeLimitMs));
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, long(m_client->m_sessionResumption));
    if (secure && m_client->m_sessionResumption && tlsIsOpenSsl())
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &allowSessionTickets);
    if (!m_client->m_caFile.isEmpty()) {
        // Both the given authorities and the system's are trusted.
        const QByteArray file = QFile::encodeName(m_client->m_caFile);
        curl_easy_setopt(easy, CURLOPT_CAINFO, file.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (!m_client->m_proxy.isEmpty())
        curl_easy_setopt(easy, CURLOPT_PROXY, m_client->m_proxy.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (m_client->m_resolve)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, m_client->m_resolve);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_client->m_userAgent.toUtf8().constData());

    curl_slist_free_all(static_cast<curl_slist *>(m_headers));
    curl_slist *headers = curl_slist_append(nullptr, acceptLine);
    for (const QByteArray &line : extraHeaders)
        headers = curl_slist_append(headers, line.constData());
    m_headers = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    m_running = true;
    m_client->start(this);
}

void HttpTransfer::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_client)
        m_client->stop(this);
}

size_t HttpTransfer::onHeader(char *data, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<HttpTransfer *>(transfer);
    const size_t bytes = size * count;
    if (self->m_headerComplete)
        return bytes; // trailers after a chunked body
    const QByteArrayView line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/")) {
        // A new answer begins: an interim 1xx answer before it is forgotten.
        self->m_answer.clear();
        self->m_headerBytes = 0;
    }
    self->m_headerBytes += qsizetype(bytes);
    if (self->m_headerBytes > HttpClient::maxHeaderBytes) {
        self->m_ending = HttpTransfer::Ending::HeaderTooLarge;
        return 0;
    }
    self->m_answer.append(line);
    if (line == "\r\n" || line == "\n") {
        const int status = statusOfLine(self->m_answer);
        if (status < 100 || status >= 200 || status == 101)
            self->m_headerComplete = true;
    }
    return bytes;
}

size_t HttpTransfer::onBody(char *data, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<HttpTransfer *>(transfer);
    const size_t bytes = size * count;
    self->m_headerComplete = true;
    const qint64 room = self->m_answerLimit - self->m_bodyBytes;
    if (qint64(bytes) > room) {
        self->m_answer.append(data, qsizetype(qMax<qint64>(room, 0)));
        self->m_bodyBytes = self->m_answerLimit;
        self->m_ending = HttpTransfer::Ending::Cut;
        return 0; // libcurl ends the transfer: the rest is not waited for
    }
    self->m_answer.append(data, qsizetype(bytes));
    self->m_bodyBytes += qint64(bytes);
    return bytes;
}

void HttpTransfer::ended(int result)
{
    CURL *easy = easyOf(m_easy);
    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    switch (version) {
    case CURL_HTTP_VERSION_1_0: m_httpVersion = 10; break;
    case CURL_HTTP_VERSION_1_1: m_httpVersion = 11; break;
    case CURL_HTTP_VERSION_2_0: m_httpVersion = 20; break;
    default: m_httpVersion = 0; break;
    }
    curl_off_t sent = 0;
    curl_off_t firstByte = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent);
    curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
    m_answerMicroseconds = firstByte > 0 && firstByte >= sent ? qint64(firstByte - sent) : -1;
    cancel(); // off the multi handle before anyone hears of it
    if (m_ending == Ending::Complete && result != CURLE_OK) {
        m_ending = Ending::Failed;
        m_error = result;
    }
    // The report is the last thing done: its receiver may start this
    // transfer again or delete it.
    if (m_finished)
        m_finished();
}

FetchFailure HttpTransfer::failure() const
{
    if (m_ending == Ending::HeaderTooLarge)
        return FetchFailure::HeaderTooLarge;
    if (m_ending != Ending::Failed)
        return FetchFailure::None;
    switch (m_error) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return FetchFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return FetchFailure::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return FetchFailure::CertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
        return FetchFailure::TlsFailed;
    case CURLE_GOT_NOTHING:
        return FetchFailure::ClosedEarly;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return FetchFailure::NotHttp;
    case CURLE_PARTIAL_FILE:
        return FetchFailure::AnswerShort;
    case CURLE_BAD_CONTENT_ENCODING:
        return FetchFailure::BadContentCoding;
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP2:
        return FetchFailure::StreamReset;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return FetchFailure::ProxyFailed;
    case CURLE_URL_MALFORMAT:
        return FetchFailure::BadAddress;
    case CURLE_OUT_OF_MEMORY:
        // What libcurl reports for a header line past its own limit.
        return FetchFailure::HeaderTooLarge;
    case CURLE_RECV_ERROR:
        if (std::strstr(m_errorText, "chunk"))
            return FetchFailure::BrokenChunks;
        return FetchFailure::NetworkError;
    default:
        return FetchFailure::NetworkError;
    }
}
