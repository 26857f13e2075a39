#include "web/httpresponse.h"

namespace {

// One header or status line, without its CR LF or LF.
QStringView lineAt(QStringView text, qsizetype start, qsizetype *next)
{
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) {
        end = text.size();
        *next = end;
    } else {
        *next = end + 1;
    }
    QStringView line = text.mid(start, end - start);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "HTTP/x.y NNN reason": the code and the reason, or false.
bool readStatusLine(QStringView line, ResponseHead *head)
{
    if (!line.startsWith(QLatin1String("HTTP/")))
        return false;
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space < 0 || space + 4 > line.size())
        return false;
    const QStringView code = line.mid(space + 1, 3);
    if (!isDigit(code.at(0)) || !isDigit(code.at(1)) || !isDigit(code.at(2)))
        return false;
    if (space + 4 < line.size() && line.at(space + 4) != QLatin1Char(' '))
        return false;
    head->status = code.toInt();
    head->reason = line.mid(space + 4).trimmed().toString();
    return true;
}

void setOnce(QString *field, QStringView value)
{
    if (field->isNull())
        *field = value.trimmed().toString();
}

} // namespace

ResponseHead parseResponseHead(QStringView answer)
{
    ResponseHead head;
    qsizetype next = 0;
    if (!readStatusLine(lineAt(answer, 0, &next), &head))
        return head;
    head.hasStatusLine = true;

    while (next < answer.size()) {
        const QStringView line = lineAt(answer, next, &next);
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QStringView name = line.left(colon).trimmed();
        const QStringView value = line.mid(colon + 1);
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
            setOnce(&head.contentType, value);
        } else if (name.compare(QLatin1String("Location"), Qt::CaseInsensitive) == 0) {
            setOnce(&head.location, value);
        } else if (name.compare(QLatin1String("Last-Modified"), Qt::CaseInsensitive) == 0) {
            setOnce(&head.lastModified, value);
        } else if (name.compare(QLatin1String("Retry-After"), Qt::CaseInsensitive) == 0) {
            setOnce(&head.retryAfter, value);
        } else if (name.compare(QLatin1String("X-Robots-Tag"), Qt::CaseInsensitive) == 0) {
            if (!head.robotsTag.isEmpty())
                head.robotsTag += QLatin1Char(',');
            head.robotsTag += value.trimmed();
        }
    }
    head.bodyOffset = next;
    return head;
}

QString mediaTypeOf(QStringView contentType)
{
    const qsizetype semicolon = contentType.indexOf(QLatin1Char(';'));
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toString().toLower();
}

QString charsetOf(QStringView contentType)
{
    qsizetype from = contentType.indexOf(QLatin1Char(';'));
    while (from >= 0) {
        const qsizetype end = contentType.indexOf(QLatin1Char(';'), from + 1);
        const QStringView parameter =
            contentType.mid(from + 1, end < 0 ? -1 : end - from - 1).trimmed();
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals > 0
            && parameter.left(equals).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0) {
            QStringView value = parameter.mid(equals + 1).trimmed();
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
    return mediaType == QLatin1String("text/html") || mediaType == QLatin1String("application/xhtml+xml");
}
