#ifndef CARTOLLE_WEB_HTTPDATE_H
#define CARTOLLE_WEB_HTTPDATE_H

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// The moment an HTTP date names (RFC 9110 §5.6.7), in UTC: the IMF-fixdate
// "Sun, 06 Nov 1994 08:49:37 GMT", or the obsolete "Sunday, 06-Nov-94
// 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994", names in the letter case
// given there, blanks around the value allowed. Nothing for any other text,
// a day or time that does not exist, a weekday that is not the date's, a
// moment before 1970, or one more than a day after now (a server clock a
// little ahead is tolerated; a sitemap's <lastmod> never lies in the future).
std::optional<QDateTime> parseHttpDate(QStringView value, const QDateTime &now);

// The W3C date-time a sitemap's <lastmod> holds, to the second in UTC:
// "2026-11-30T08:15:00+00:00". Empty for an invalid moment or a year outside
// 0000-9999.
QString w3cDateTime(const QDateTime &utc);

#endif
