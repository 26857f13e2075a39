/*
 * Splits an address into the parts a page request needs. setUrl drops the fragment, reads the
 * scheme to set m_secure, ends the authority at the first "/" or "?", and keeps the rest as the
 * path. splitAuthority then turns that authority into a name to connect to and a port, with 443 or
 * 80 as the fallback.
 */
#include "web/pagerequest.h"

namespace {
constexpr int httpPort = 80;
constexpr int httpsPort = 443;

// Rejects empty text and any sign or space, so only plain decimal digits reach toInt.
bool isAsciiDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

HostAndPort splitAuthority(QStringView authority, int defaultPort)
{
    // The last "@" ends the user information, so "a@b@h:81" leaves "h:81".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);

    HostAndPort result;
    QStringView portText;
    bool hasPort = false;
    // A bracketed IPv6 literal keeps its colons; only a ":" right after "]" starts a port, and
    // with no "]" the whole rest is the name.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) {
            result.name = authority.mid(1).toString();
        } else {
            result.name = authority.mid(1, close - 1).toString();
            const QStringView rest = authority.mid(close + 1);
            hasPort = rest.startsWith(QLatin1Char(':'));
            portText = rest.mid(1);
        }
    } else {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        hasPort = colon >= 0;
        result.name = (hasPort ? authority.left(colon) : authority).toString();
        portText = hasPort ? authority.mid(colon + 1) : QStringView();
    }

    if (!hasPort || portText.isEmpty()) {
        result.port = defaultPort; // "h:" names the default port (RFC 3986, 6.2.3)
    } else if (isAsciiDigits(portText) && portText.size() <= 5) {
        const int port = portText.toInt();
        result.port = port >= 1 && port <= 65535 ? port : 0;
    }
    return result;
}

PageRequest::PageRequest()
    : m_referrer(defaultReferrer())
{
}

QString PageRequest::defaultReferrer()
{
    return QStringLiteral("http://search.tarnwell.example/results?q=site+map+generator&x=0&y=0&form=QBLH");
}

void PageRequest::setUrl(const QString &url, qint32 tag, const QString &referrer)
{
    m_url = url;

    QStringView rest(url);
    // A fragment is never sent, so it cannot end up in host or path.
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        rest = rest.left(fragment);

    // "scheme://" first; an address without one starts with its authority.
    m_secure = false;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        m_secure = rest.left(schemeEnd).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        rest = rest.mid(schemeEnd + 3);
    }

    qsizetype authorityEnd = 0;
    // The authority ends at the first "/" or "?": "h?q" gives host "h" and, after the prepend,
    // path "/?q".
    while (authorityEnd < rest.size() && rest.at(authorityEnd) != QLatin1Char('/')
           && rest.at(authorityEnd) != QLatin1Char('?'))
        ++authorityEnd;
    m_host = rest.left(authorityEnd).toString();

    m_path = rest.mid(authorityEnd).toString();
    if (!m_path.startsWith(QLatin1Char('/')))
        m_path.prepend(QLatin1Char('/'));

    // The default port follows the scheme parsed above, so m_secure must be set first.
    const HostAndPort server = splitAuthority(m_host, m_secure ? httpsPort : httpPort);
    m_hostName = server.name;
    m_port = server.port;

    m_referrer = referrer;
    m_tag = tag;
}
