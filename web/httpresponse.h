#ifndef CARTOLLE_WEB_HTTPRESPONSE_H
#define CARTOLLE_WEB_HTTPRESPONSE_H

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The head of an HTTP answer as the fetcher delivers it (status line,
// header lines, empty line, body; one byte a character).
struct ResponseHead
{
    bool hasStatusLine = false; // "HTTP/x.y NNN ..." was read
    int status = 0;
    QString reason;             // the reason phrase, trimmed
    QString contentType;        // the first Content-Type value, trimmed
    QString location;           // the first Location value, trimmed
    QString lastModified;       // the first Last-Modified value, trimmed
    QString robotsTag;          // every X-Robots-Tag value, joined by ","
    QString retryAfter;         // the first Retry-After value, trimmed
    QString etag;               // the first ETag value, trimmed
    qsizetype bodyOffset = 0;   // where the body starts in the answer text
};

// Reads the status line and the header lines up to the first empty line.
// Lines may end in CR LF or LF alone. Without a status line, nothing but
// bodyOffset (0) is set. A status line without a reason phrase (HTTP/2
// sends none) gets the standard one.
ResponseHead parseResponseHead(QByteArrayView answer);
// The same for an answer held as text, one character a byte.
ResponseHead parseResponseHead(QStringView answer);
// parseResponseHead(answer).status, reading the status line alone: for
// callers that look at most answers only for their code.
int responseStatus(QByteArrayView answer);

// The reason phrase HTTP/1.1 sends with a status code, or empty.
QString standardReasonPhrase(int status);

// The media type of a Content-Type value, lower-cased, without parameters
// ("text/html; charset=UTF-8" gives "text/html").
QString mediaTypeOf(QStringView contentType);

// The charset parameter of a Content-Type value, lower-cased and unquoted,
// or empty.
QString charsetOf(QStringView contentType);

// Whether the media type is a page a sitemap lists: text/html or
// application/xhtml+xml.
bool isHtmlMediaType(QStringView mediaType);

#endif
