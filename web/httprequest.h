#ifndef CARTOLLE_WEB_HTTPREQUEST_H
#define CARTOLLE_WEB_HTTPREQUEST_H

#include <QByteArray>
#include <QString>

#include <optional>

// The user agent the fetcher announces itself with.
extern const char cartolleUserAgent[];

// The bytes of one HTTP/1.0 GET request. The path and the host are
// percent-encoded so that no raw space, control character or byte above
// 0x7E reaches the request line or the Host line: a link holding CR LF
// cannot add a header line of its own. The optional lines are sent when
// their value is set, even to an empty text.
QByteArray buildGetRequest(const QString &host, const QString &path,
                           const std::optional<QString> &referrer,
                           const std::optional<QString> &cookie);

// The Host line's value: the host name, with the port when it is not the
// scheme's own (80, or 443 over TLS), an IPv6 literal in brackets.
QString hostHeaderValue(const QString &hostName, int port, bool secure);

#endif
