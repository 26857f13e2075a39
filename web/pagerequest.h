#ifndef CARTOLLE_WEB_PAGEREQUEST_H
#define CARTOLLE_WEB_PAGEREQUEST_H

#include <QString>
#include <QtGlobal>

// The page to fetch next: an address split into the server to ask and the
// path to ask it for. "scheme://authority/path?query" splits at the end of
// the authority; nothing is taken out of the path, so the page fetched is
// the page the address names.
class PageRequest
{
public:
    PageRequest();

    void setUrl(const QString &url, qint32 tag, const QString &referrer);

    QString url() const { return m_url; }
    // The authority as written, a port included ("example.org:8080").
    QString host() const { return m_host; }
    // Everything after the authority, query included, always beginning with
    // "/"; a fragment is never sent and is not part of it.
    QString path() const { return m_path; }
    QString referrer() const { return m_referrer; }
    qint32 tag() const { return m_tag; }

    // True when the address begins with "https://" (any letter case).
    bool isSecure() const { return m_secure; }
    // The name to connect to: the authority without user information and port
    // (an IPv6 literal without its brackets).
    QString hostName() const { return m_hostName; }
    // The port in the authority, else 443 for https and 80 otherwise; 0 when
    // the authority names a port that cannot be one.
    int port() const { return m_port; }

    static QString defaultReferrer();

private:
    QString m_url;
    QString m_host;
    QString m_path;
    QString m_referrer;
    QString m_hostName;
    qint32 m_tag = 0;
    int m_port = 80;
    bool m_secure = false;
};

// The authority split into name and port: "h:8080" gives h and 8080,
// "[::1]:81" gives ::1 and 81, "user@h" gives h and defaultPort. The port is
// 0 when the text after the colon is no port number.
struct HostAndPort
{
    QString name;
    int port = 0;
};
HostAndPort splitAuthority(QStringView authority, int defaultPort);

#endif
