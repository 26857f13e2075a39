#ifndef CARTOLLE_WEB_PERCENTENCODING_H
#define CARTOLLE_WEB_PERCENTENCODING_H

#include <QByteArray>
#include <QString>
#include <QStringView>

// Percent-encodes what may never stand raw in an address that leaves the
// program: spaces, control characters and everything above 0x7E. A character
// up to U+00FF stands for one byte of the page it came from and is encoded
// as that byte; a character above U+00FF is encoded as its UTF-8 bytes.
// Everything else, an existing %XX included, is kept as it is. The result is
// plain ASCII.
QByteArray percentEncodeUnsafe(QStringView text);

// Appends "%" and the byte's two upper-case hex digits.
void appendPercentEncoded(QByteArray &out, uchar byte);

// An address as a sitemap names it, in ASCII: unsafe characters
// percent-encoded (a character up to U+00FF as the page byte it stands for),
// and whatever the URI syntax forbids where it stands encoded too (a "%" that
// starts no %XX, brackets outside an IP literal, a second "#", a ":" with no
// port after it). An existing %XX is kept. Its size is what the protocol's
// 2048-character limit on loc measures.
QByteArray sitemapAddress(QStringView url);

// RFC 3986 section 5.2.4: the "." and ".." segments of a path removed.
QString removeDotSegments(QStringView path);

// An http or https address in the one form RFC 3986 (sections 6.2.2 and
// 6.2.3) gives every way of writing it: scheme and host in lower case, the
// scheme's own port dropped (and an empty one), an empty path written "/",
// %XX of an unreserved character decoded and every other %XX in upper case,
// dot segments removed. Nothing else: the path's letter case, a trailing
// slash, the query's order are kept, as they may name other pages.
QString normalisedAddress(QStringView address);

#endif

