#include "web/pagerequest.h"

namespace {
const QString httpScheme = QStringLiteral("http://");
const QString httpsScheme = QStringLiteral("https://");
const QString wwwPrefix = QStringLiteral("www.");
}

QString removeEvery(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype hit = text.indexOf(needle); hit >= 0; hit = text.indexOf(needle, from)) {
        result += QStringView(text).mid(from, hit - from);
        from = hit + needle.size();
    }
    result += QStringView(text).mid(from);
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

    // An https address splits exactly like its http twin; only the scheme is remembered.
    m_secure = url.startsWith(httpsScheme);
    const QString source = m_secure ? httpScheme + url.mid(httpsScheme.size()) : url;

    QString host = removeEvery(source, httpScheme);
    const qsizetype hostEnd = host.indexOf(QLatin1Char('/'));
    if (hostEnd >= 0)
        host.truncate(hostEnd);
    m_host = host;

    QString path = removeEvery(removeEvery(removeEvery(source, httpScheme), wwwPrefix), m_host);
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) {
        // What is left of a "www." host still leads the text: drop it with its first "/".
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        path = slash >= 0 ? path.mid(slash + 1) : QString();
    }
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    m_path = path;

    m_referrer = referrer;
    m_tag = tag;
}
