/*
 * Builds canned HTTP answers for tests, and a site whose router picks each request's answer by the
 * path in its first line. Every path asked for is recorded, except a robots.txt the site lacks,
 * which gets a 404. A path the site lacks gets no bytes and a connection left open, so the fetch
 * can only end by running out of time.
 */
#include "support/scriptedsite.h"

QByteArray requestedPath(const QByteArray &request)
{
    const int start = request.indexOf(' ') + 1;
    return request.mid(start, request.indexOf(' ', start) - start);
}

QByteArray htmlPage(const QList<QByteArray> &hrefs)
{
    QByteArray body = "<html><body>\n";
    for (const QByteArray &href : hrefs)
        body += "<a href=\"" + href + "\">link</a>\n";
    body += "</body></html>\n";
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

QByteArray redirectAnswer(const QByteArray &status, const QByteArray &location, const QList<QByteArray> &hrefs)
{
    QByteArray answer = htmlPage(hrefs);
    // The 200 status line is swapped for the given status plus a Location line with blanks before
    // and after its value, and the page body is kept as it is.
    answer.replace("HTTP/1.0 200 OK\r\n", "HTTP/1.0 " + status + "\r\nLocation:  " + location + " \r\n");
    return answer;
}

ScriptedSite::ScriptedSite(QMap<QByteArray, QByteArray> pages)
    : m_pages(std::move(pages))
{
    m_server.setRouter([this](const QByteArray &request) {
        if (request.isEmpty())
            return ScriptedServer::Script();
        const QByteArray path = requestedPath(request);
        if (path == "/robots.txt" && !m_pages.contains(path))
            return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n");
        m_visited.append(path);
        if (!m_pages.contains(path))
            return ScriptedServer::answer(QByteArray(), ScriptedServer::End::KeepOpen);
        return ScriptedServer::answer(m_pages.value(path));
    });
}
