/*
 * Reads the head of an answer held as bytes. lineAt splits off one line at a time, and the first
 * line must be a status line. The header lines up to the first empty one fill a ResponseHead,
 * which keeps the first value of each single-valued field and joins every X-Robots-Tag value. The
 * file also gives standard reason phrases, which stand in when a status line has none, and splits
 * a Content-Type value into its media type and charset.
 */
#include "web/httpresponse.h"

namespace {

// One header or status line, without its CR LF or LF.
QByteArrayView lineAt(QByteArrayView text, qsizetype start, qsizetype *next)
{
    // Without an LF, the line runs to the end of the text and next becomes its size, which ends
    // the caller's loop.
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) {
        end = text.size();
        *next = end;
    } else {
        *next = end + 1;
    }
    QByteArrayView line = text.sliced(start, end - start);
    // Dropping a trailing CR lets CR LF and a lone LF end lines alike.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QString latin1Trimmed(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.trimmed());
}

bool sameName(QByteArrayView name, const char *expected)
{
    // The comparison is case-insensitive and of exact length, so "content-type" matches and
    // "Content-Types" does not.
    return name.size() == qsizetype(qstrlen(expected)) && qstrnicmp(name.data(), expected, name.size()) == 0;
}

// "HTTP/x.y NNN reason" (or "HTTP/2 NNN"): the code, or -1 for any other line.
int statusCodeOf(QByteArrayView line)
{
    if (!line.startsWith("HTTP/"))
        return -1;
    // The first space must have three characters after it. In "HTTP/1.1 404 Not Found" the space
    // is at 8 and the code is "404"; in "HTTP/2 200" the code ends the line; "HTTP/1.1 2000" is
    // rejected at its fourth digit.
    const qsizetype space = line.indexOf(' ');
    if (space < 0 || space + 4 > line.size())
        return -1;
    const QByteArrayView code = line.sliced(space + 1, 3);
    if (!isDigit(code.at(0)) || !isDigit(code.at(1)) || !isDigit(code.at(2)))
        return -1;
    if (space + 4 < line.size() && line.at(space + 4) != ' ')
        return -1;
    return (code.at(0) - '0') * 100 + (code.at(1) - '0') * 10 + (code.at(2) - '0');
}

// The status line's code and reason, or false.
bool readStatusLine(QByteArrayView line, ResponseHead *head)
{
    const int status = statusCodeOf(line);
    if (status < 0)
        return false;
    head->status = status;
    // The reason starts past the space and the three digits; an HTTP/2 line ends there and gives
    // an empty reason.
    head->reason = latin1Trimmed(line.sliced(line.indexOf(' ') + 4));
    // HTTP/2 sends no reason phrase: the one HTTP/1.1 would send stands in.
    if (head->reason.isEmpty())
        head->reason = standardReasonPhrase(head->status);
    return true;
}

void setOnce(QString *field, QByteArrayView value)
{
    // Only a field that is still null is set, so a header sent twice keeps its first value.
    if (field->isNull())
        *field = latin1Trimmed(value);
}

} // namespace

// Codes not listed, such as 418, give an empty text.
QString standardReasonPhrase(int status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 203: return QStringLiteral("Non-Authoritative Information");
    case 204: return QStringLiteral("No Content");
    case 206: return QStringLiteral("Partial Content");
    case 300: return QStringLiteral("Multiple Choices");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 303: return QStringLiteral("See Other");
    case 304: return QStringLiteral("Not Modified");
    case 307: return QStringLiteral("Temporary Redirect");
    case 308: return QStringLiteral("Permanent Redirect");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 408: return QStringLiteral("Request Timeout");
    case 410: return QStringLiteral("Gone");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return QString();
    }
}

ResponseHead parseResponseHead(QByteArrayView answer)
{
    ResponseHead head;
    qsizetype next = 0;
    if (!readStatusLine(lineAt(answer, 0, &next), &head))
        return head;
    head.hasStatusLine = true;

    while (next < answer.size()) {
        const QByteArrayView line = lineAt(answer, next, &next);
        // The empty line ends the head; next already points past it, at the body's first byte.
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, is skipped.
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1);
        if (sameName(name, "Content-Type")) {
            setOnce(&head.contentType, value);
        } else if (sameName(name, "Location")) {
            setOnce(&head.location, value);
        } else if (sameName(name, "Last-Modified")) {
            setOnce(&head.lastModified, value);
        } else if (sameName(name, "Retry-After")) {
            setOnce(&head.retryAfter, value);
        } else if (sameName(name, "ETag")) {
            setOnce(&head.etag, value);
        } else if (sameName(name, "X-Robots-Tag")) {
            if (!head.robotsTag.isEmpty())
                head.robotsTag += QLatin1Char(',');
            head.robotsTag += latin1Trimmed(value);
        }
    }
    // Without an empty line, next equals the answer's size, so the body is empty.
    head.bodyOffset = next;
    return head;
}

int responseStatus(QByteArrayView answer)
{
    qsizetype next = 0;
    // qMax turns -1, meaning no status line, into 0.
    return qMax(0, statusCodeOf(lineAt(answer, 0, &next)));
}

ResponseHead parseResponseHead(QStringView answer)
{
    return parseResponseHead(answer.toLatin1());
}

QString mediaTypeOf(QStringView contentType)
{
    const qsizetype semicolon = contentType.indexOf(QLatin1Char(';'));
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toString().toLower();
}

QString charsetOf(QStringView contentType)
{
    // Walks the parameters after each semicolon. For text/html; Charset="UTF-8" the parameter
    // matches whatever its case and gives utf-8. The first charset parameter wins.
    qsizetype from = contentType.indexOf(QLatin1Char(';'));
    while (from >= 0) {
        const qsizetype end = contentType.indexOf(QLatin1Char(';'), from + 1);
        const QStringView parameter =
            contentType.mid(from + 1, end < 0 ? -1 : end - from - 1).trimmed();
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals > 0
            && parameter.left(equals).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0) {
            QStringView value = parameter.mid(equals + 1).trimmed();
            // Quotes are removed only when they both open and close the value.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value.toString().toLower();
        }
        from = end;
    }
    return QString();
}

bool isHtmlMediaType(QStringView mediaType)
{
    // The comparison is exact and case-sensitive, so pass the lower-cased result of mediaTypeOf.
    return mediaType == QLatin1String("text/html") || mediaType == QLatin1String("application/xhtml+xml");
}
