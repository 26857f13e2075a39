/*
 * Produces the nginx lines that log each request as method, status, target and content type, and
 * parses such a log back into LoggedRequest values that can be counted per URI.
 */
#include "support/accesslog.h"

#include "support/files.h"

namespace {
// Space-separated, the content type last because it may hold spaces
// ("text/html; charset=utf-8"); nginx escapes anything else unusual.
const char formatName[] = "cartolle_requests";
} // namespace

QString accessLogFormatConfig()
{
    return QStringLiteral("log_format %1 '$request_method $status $request_uri $sent_http_content_type';\n")
        .arg(QLatin1String(formatName));
}

QString accessLogConfig(const QString &path)
{
    return QStringLiteral("access_log %1 %2;\n").arg(path, QLatin1String(formatName));
}

QVector<LoggedRequest> readAccessLog(const QString &path)
{
    QVector<LoggedRequest> requests;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (const QByteArray &line : lines) {
        // The final newline leaves an empty last piece, which is skipped here.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        LoggedRequest request;
        request.method = fields.value(0);
        request.status = fields.value(1).toInt();
        request.uri = fields.value(2);
        // Everything after the third field is the content type, rejoined: "GET 200 /a text/html;
        // charset=utf-8" gives "text/html; charset=utf-8". nginx writes "-" when the type is
        // unset.
        request.contentType = fields.mid(3).join(' ');
        if (request.contentType == "-")
            request.contentType.clear();
        requests.append(request);
    }
    return requests;
}

QHash<QByteArray, int> requestCounts(const QVector<LoggedRequest> &requests, const QByteArray &method)
{
    QHash<QByteArray, int> counts;
    for (const LoggedRequest &request : requests) {
        if (request.method == method)
            ++counts[request.uri];
    }
    return counts;
}
