#ifndef CARTOLLE_WEB_PAGEREQUEST_H
#define CARTOLLE_WEB_PAGEREQUEST_H

#include <QString>
#include <QtGlobal>

// The page to fetch next: an address split into host and path by plain text
// surgery. The split is deliberately crude (it removes fixed substrings and
// cuts at the first "/"), and callers rely on its exact results.
class PageRequest
{
public:
    PageRequest();

    void setUrl(const QString &url, qint32 tag, const QString &referrer);

    QString url() const { return m_url; }
    QString host() const { return m_host; }
    QString path() const { return m_path; }
    QString referrer() const { return m_referrer; }
    qint32 tag() const { return m_tag; }

    // True when the address given to setUrl began with "https://".
    bool isSecure() const { return m_secure; }

    static QString defaultReferrer();

private:
    QString m_url;
    QString m_host;
    QString m_path;
    QString m_referrer;
    qint32 m_tag = 0;
    bool m_secure = false;
};

// Deletes every non-overlapping occurrence of needle in one left-to-right
// pass; text that the deletions bring together is not searched again.
QString removeEvery(const QString &text, const QString &needle);

#endif
