/*
 * Builds the bytes of a GET request and the value of a Host line; every request line ends in CR
 * LF, and the head ends with an empty one.
 */
#include "web/httprequest.h"

#include "web/percentencoding.h"

const char cartolleUserAgent[] =
    "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1.2) Gecko/20090729 Firefox/3.5.2 (.NET CLR 3.5.30729)";

QByteArray buildGetRequest(const QString &host, const QString &path,
                           const std::optional<QString> &referrer,
                           const std::optional<QString> &cookie)
{
    QByteArray bytes;
    bytes += "GET " + percentEncodeUnsafe(path) + " HTTP/1.0\r\n";
    bytes += "Host: " + percentEncodeUnsafe(host) + "\r\n";
    bytes += QByteArray("User-Agent: ") + cartolleUserAgent + "\r\n";
    if (referrer)
        bytes += "Referrer: " + referrer->toLatin1() + "\r\n";
    if (cookie)
        bytes += "Cookie: " + cookie->toLatin1() + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    return bytes;
}

QString hostHeaderValue(const QString &hostName, int port, bool secure)
{
    // A name holding a colon is taken as an IPv6 literal and bracketed: "::1" becomes "[::1]".
    QString value = hostName.contains(QLatin1Char(':')) ? QLatin1Char('[') + hostName + QLatin1Char(']') : hostName;
    // Port 8080 over plain HTTP gives "host:8080"; port 443 over TLS gives the name alone.
    if (port != (secure ? 443 : 80))
        value += QLatin1Char(':') + QString::number(port);
    return value;
}
