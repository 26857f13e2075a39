/*
 * Builds each request's wire address and header lines from the fetcher's settings, and hands them
 * to one HttpTransfer. It turns the transfer's ending into exactly one of the two signals. fetch()
 * resets the last answer and failure, and transferEnded() fills them in before signalling.
 */
#include "web/cwebsocket.h"

#include "web/percentencoding.h"

#include <algorithm>

namespace Orv {
namespace RaVar {
namespace Web {

// m_client is declared before m_transfer, so it is set first and the transfer is bound to the real
// client. A client made here has the fetcher as parent and is destroyed with it.
CWebSocket::CWebSocket(QObject *parent, int tag, HttpClient *client)
    : QThread(parent)
    , m_tag(tag)
    , m_client(client ? client : new HttpClient(this))
    , m_transfer(m_client)
{
}

CWebSocket::~CWebSocket()
{
    // Nothing is reported once destruction has begun.
    m_transfer.cancel();
}

void CWebSocket::run()
{
    exec();
}

QByteArray requestAddress(const QString &host, int port, bool secure, const QString &path)
{
    QByteArray address = secure ? "https://" : "http://";
    const QByteArray name = percentEncodeUnsafe(host);
    // A name made only of hex digits, dots and colons, with at least one colon, is taken as an
    // IPv6 literal and bracketed.
    const bool ipv6 = name.contains(':') && std::all_of(name.cbegin(), name.cend(), [](char c) {
        return c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (ipv6)
        address += '[' + name + ']';
    else
        address += name;
    if (port != (secure ? 443 : 80))
        address += ':' + QByteArray::number(port);
    if (!path.startsWith(QLatin1Char('/')))
        address += '/';
    address += percentEncodeUnsafe(path);
    return address;
}

void CWebSocket::fetch()
{
    m_response.clear();
    m_failure = FetchFailure::None;
    m_httpVersion = 0;
    // The extra headers are copied, so that Referer and Cookie lines are not added to
    // m_extraHeaders again on every fetch.
    QList<QByteArray> headers = m_extraHeaders;
    // Once set, even to empty text, a referrer or cookie is sent as a header line.
    if (m_referrer)
        headers.append("Referer: " + percentEncodeUnsafe(*m_referrer));
    if (m_cookie)
        headers.append("Cookie: " + percentEncodeUnsafe(*m_cookie));
    m_transfer.start(requestAddress(m_host, m_port, m_secure, m_path), m_answerLimit, m_timeLimit, headers,
                     [this] { transferEnded(); });
}

void CWebSocket::cancel()
{
    m_transfer.cancel();
}

void CWebSocket::transferEnded()
{
    m_httpVersion = m_transfer.httpVersion();
    switch (m_transfer.ending()) {
    case HttpTransfer::Ending::Complete:
    case HttpTransfer::Ending::Cut:
        // A cut answer is still delivered through dataRetrieved, with failure() set to AnswerCut.
        m_failure = m_transfer.ending() == HttpTransfer::Ending::Cut ? FetchFailure::AnswerCut : FetchFailure::None;
        m_response = m_transfer.takeAnswer();
        // Last step: the receiver may start the next fetch from here.
        Q_EMIT dataRetrieved();
        return;
    case HttpTransfer::Ending::HeaderTooLarge:
    case HttpTransfer::Ending::Failed:
        m_failure = m_transfer.failure();
        break;
    }
    // The partial answer of a failed fetch is dropped, so heldBytes() no longer counts it.
    m_transfer.takeAnswer();
    Q_EMIT dataRetrievalError();
}

} // namespace Web
} // namespace RaVar
} // namespace Orv
