// What a site asks of search engines, met by a whole crawl against a real
// nginx: robots.txt, noindex in a page and in a header, a canonical pair,
// and <lastmod> from the server's Last-Modified.

#include "sitemap/schemacheck.h"
#include "support/accesslog.h"
#include "support/crawlharness.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/nginx.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a minimal HTML page: the head markup goes inside <head>, and each link becomes an anchor
// whose href and text are the same relative address, one per line. For example, page({},
// {"a.html"}) gives a body holding only <a href="a.html">a.html</a>.
QByteArray page(const QByteArray &head, const QList<QByteArray> &links)
{
    QByteArray html = "<!DOCTYPE html>\n<html><head><title>t</title>" + head + "</head><body>\n";
    for (const QByteArray &link : links)
        html += "<a href=\"" + link + "\">" + link + "</a>\n";
    return html + "</body></html>\n";
}

// Writes a file whose modification time, and so nginx's Last-Modified, is fixed.
bool writeDatedFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    // The bytes are written first and the time is set afterwards, because writing would move the
    // modification time to the moment of writing. The function returns false if the write, the
    // open or setFileTime fails.
    if (!writeFile(path, bytes))
        return false;
    QFile file(path);
    // The file is opened only to give setFileTime an open handle, and nothing is written to it.
    // The && skips setFileTime when the open fails.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

class TestSearchRulesEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void followsWhatTheSiteAsks();
    void blocksEverythingWhenRobotsTxtFails();
};

void TestSearchRulesEndToEnd::init()
{
    // init runs before each test function, so both requirements are checked again for every test.
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

void TestSearchRulesEndToEnd::followsWhatTheSiteAsks()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The two UTC times are fixed so that the <lastmod> values compared against the golden sitemap
    // do not depend on when the test runs.
    const QDateTime november(QDate(2026, 11, 30), QTime(8, 15), Qt::UTC);
    const QDateTime october(QDate(2026, 10, 2), QTime(23, 59, 59), Qt::UTC);
    const auto file = [&root](const char *name) { return root.filePath(QLatin1String(name)); };

    // The program's own group wins over "*"; its longest rule decides.
    QVERIFY(writeFile(file("robots.txt"), "User-agent: *\nDisallow: /\n\n"
                                          "User-agent: Cartolle\nDisallow: /private/\n"
                                          "Disallow: /drafts/*.html$\nAllow: /drafts/public.html\n"
                                          "Sitemap: http://127.0.0.1/elsewhere.xml\n"));
    // The start page links to every other page in the order the crawled rows must later appear.
    // from-noindex.html and hidden.html can only be reached through other pages.
    QVERIFY(writeDatedFile(file("index.html"),
                           page({}, {"about.html", "private/secret.html", "drafts/a.html", "drafts/public.html",
                                     "noindex.html", "tagged.html", "copy.html", "dynamic.html", "nofollow.html"}),
                           november));
    QVERIFY(writeDatedFile(file("about.html"), page("<link rel=\"canonical\" href=\"http://127.0.0.1/about.html\">", {}),
                           october));
    QVERIFY(writeFile(file("private/secret.html"), page({}, {})));
    QVERIFY(writeFile(file("drafts/a.html"), page({}, {})));
    QVERIFY(writeDatedFile(file("drafts/public.html"), page({}, {}), october));
    // The page is "noindex, follow": it is reported as noindex, yet its link is still followed.
    // That is why from-noindex.html is the last crawled row.
    QVERIFY(writeFile(file("noindex.html"), page("<meta name=\"robots\" content=\"noindex, follow\">", {"from-noindex.html"})));
    QVERIFY(writeDatedFile(file("from-noindex.html"), page("<meta name=\"description\" content=\"found\">", {}), october));
    QVERIFY(writeFile(file("tagged.html"), page({}, {})));
    QVERIFY(writeFile(file("copy.html"), page("<link rel=\"canonical\" href=\"/about.html\">", {})));
    // The name and content are in mixed and upper case, so the tag must be recognised whatever its
    // case. The access log check below proves that hidden.html was never requested.
    QVERIFY(writeDatedFile(file("nofollow.html"), page("<meta name=\"Robots\" content=\"NOFOLLOW\">", {"hidden.html"}),
                           november));
    QVERIFY(writeFile(file("hidden.html"), page({}, {})));

    const QString log = root.filePath(QStringLiteral("access.log"));
    NginxServer nginx;
    nginx.setHttpConfig(accessLogFormatConfig());
    // tagged.html gets two X-Robots-Tag headers. The one scoped to "otherbot" must not apply,
    // while the bare "NoIndex" must, so the row reads "noindex".
    const QString problem = nginx.start(
        {{root.path(), 80, {}, {},
          accessLogConfig(log)
              + QStringLiteral("location = /tagged.html { add_header X-Robots-Tag \"otherbot: nofollow\";"
                               " add_header X-Robots-Tag \"NoIndex\"; }\n"
                               // An answer made on the spot carries no Last-Modified.
                               "location = /dynamic.html { default_type text/html; return 200 '<p>now</p>'; }\n")}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(60000));

    const QString origin = QStringLiteral("http://127.0.0.1/");
    QStringList urls;
    // Cutting the origin's length off each address leaves the path, so the start page becomes "".
    // Rows follow the order in which the links were found.
    for (const TableRow &row : crawl.rows())
        urls.append(row.url.mid(origin.size()));
    QCOMPARE(urls, (QStringList{"", "about.html", "private/secret.html", "drafts/a.html", "drafts/public.html",
                                "noindex.html", "tagged.html", "copy.html", "dynamic.html", "nofollow.html",
                                "from-noindex.html"}));
    // The explanations line up one to one with the urls list above.
    QCOMPARE(crawl.explanations(), (QStringList{"200 OK", "200 OK", "Blocked by robots.txt", "Blocked by robots.txt",
                                                "200 OK", "noindex", "noindex", "Canonical: http://127.0.0.1/about.html",
                                                "200 OK", "200 OK", "200 OK"}));

    // robots.txt was asked for first, and nothing it disallows was asked for at all.
    const QVector<LoggedRequest> requests = readAccessLog(log);
    // The size is checked first because constFirst on an empty vector is undefined.
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.constFirst().uri, QByteArray("/robots.txt"));
    for (const LoggedRequest &request : requests) {
        QVERIFY2(!request.uri.startsWith("/private/") && request.uri != "/drafts/a.html", request.uri.constData());
        QVERIFY2(request.uri != "/hidden.html", "a nofollow page's link was followed");
    }

    // The file: pages only, <lastmod> where the server dated the answer.
    QTemporaryDir output;
    const QString path = output.filePath(QStringLiteral("sitemap.xml"));
    // The 6 written and 5 left out add up to all 11 rows. The six written are exactly the rows
    // explained as "200 OK".
    QCOMPARE(crawl.saveSitemap(path),
             QStringLiteral("6 addresses written, 5 left out (not fetched, failed, redirected or not a page)."));
    // The file is compared byte for byte with the golden file, so the order, the formatting and
    // each <lastmod> must match exactly.
    QCOMPARE(readFile(path), goldenFile("sitemap-search-rules.xml"));
    CARTOLLE_VERIFY_SITEMAP_SCHEMA(path);
}

void TestSearchRulesEndToEnd::blocksEverythingWhenRobotsTxtFails()
{
    QTemporaryDir root;
    // The start page links to a.html. Seeing only one request in the log therefore proves that
    // neither the start page nor a.html was fetched.
    QVERIFY(writeFile(root.filePath(QStringLiteral("index.html")), page({}, {"a.html"})));
    const QString log = root.filePath(QStringLiteral("access.log"));
    NginxServer nginx;
    nginx.setHttpConfig(accessLogFormatConfig());
    const QString problem = nginx.start(
        {{root.path(), 80, {}, {}, accessLogConfig(log) + QStringLiteral("location = /robots.txt { return 503; }\n")}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitUntilStopped(60000));

    // A server error on robots.txt means nothing may be fetched, and the status line says so.
    QCOMPARE(crawl.status->text(),
             QStringLiteral("robots.txt answered 503 Service Temporarily Unavailable: every page is blocked"));
    // Only the start row exists, because nothing was fetched that could add more.
    QCOMPARE(crawl.explanations(), QStringList{QStringLiteral("Blocked by robots.txt")});
    const QVector<LoggedRequest> requests = readAccessLog(log);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.constFirst().uri, QByteArray("/robots.txt"));
}

QTEST_MAIN(TestSearchRulesEndToEnd)
#include "tst_searchrules_e2e.moc"
