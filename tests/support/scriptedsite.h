#ifndef CARTOLLE_TESTS_SCRIPTEDSITE_H
#define CARTOLLE_TESTS_SCRIPTEDSITE_H

#include "support/scriptedserver.h"

#include <QByteArray>
#include <QList>
#include <QMap>

// The path of a request's first line ("GET /a.html HTTP/1.0" gives /a.html).
QByteArray requestedPath(const QByteArray &request);

// A 200 HTML answer whose page links to each href.
QByteArray htmlPage(const QList<QByteArray> &hrefs);

// A redirect answer: status ("301 Moved Permanently"), Location, and a page
// linking to hrefs as its body.
QByteArray redirectAnswer(const QByteArray &status, const QByteArray &location,
                          const QList<QByteArray> &hrefs = {});

// A site on 127.0.0.1 port 80 given as path -> answer. A path missing from
// it never answers (the fetch runs out of time), except /robots.txt, which
// answers 404 (everything allowed) unless the site gives it.
class ScriptedSite
{
public:
    explicit ScriptedSite(QMap<QByteArray, QByteArray> pages);

    bool listen() { return m_server.listen(80); }
    // The paths asked for, in order, robots.txt left out when the site has none.
    QList<QByteArray> visited() const { return m_visited; }
    ScriptedServer &server() { return m_server; }

private:
    ScriptedServer m_server;
    QMap<QByteArray, QByteArray> m_pages;
    QList<QByteArray> m_visited;
};

#endif
