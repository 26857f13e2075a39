// One site per sitemap and one address per page, on a real nginx: the start
// page redirects from http to https, the home page links itself in other
// spellings, /index.html serves the bytes of /, and a page links the www.
// host, which answers pages of its own. Inside the test's own network
// namespace, where www.127.0.0.1 is made to resolve to 127.0.0.1.

#include "support/certificates.h"
#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitemapfile.h"
#include "web/httpclient.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writePage(const QString &root, const QString &name, const QStringList &links)
{
    QByteArray html = "<!DOCTYPE html>\n<html><head><title>" + name.toUtf8() + "</title></head><body>\n";
    for (const QString &link : links)
        html += "<a href=\"" + link.toUtf8() + "\">x</a>\n";
    html += "</body></html>\n";
    QDir().mkpath(QFileInfo(QDir(root).filePath(name)).path());
    QFile file(QDir(root).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(html) == html.size();
}

// The www. host serves the same folder; any other host on port 80 is sent to https.
const QString plainConfig = QStringLiteral(
    "    location / {\n"
    "      if ($host != \"www.127.0.0.1\") { return 301 https://127.0.0.1$request_uri; }\n"
    "    }\n");

} // namespace

class TestOneSiteEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void listsOneOriginEachPageOnce();
    void typedWwwIsTheSite();

private:
    TestCertificates m_certificates;
};

void TestOneSiteEndToEnd::initTestCase()
{
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_certificates.trustCa();
    HttpClient::setDefaultResolve({QStringLiteral("www.127.0.0.1:80:127.0.0.1")});
}

void TestOneSiteEndToEnd::init()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

void TestOneSiteEndToEnd::listsOneOriginEachPageOnce()
{
    QTemporaryDir root;
    const QString r = root.path();
    // The home page links itself without its slash and with the default
    // port, /index.html (the same file), a page in four spellings, and a
    // page of the www. host.
    QVERIFY(writePage(r, QStringLiteral("index.html"),
                      {QStringLiteral("https://127.0.0.1"), QStringLiteral("HTTPS://127.0.0.1:443/"),
                       QStringLiteral("/index.html"), QStringLiteral("/a.html"), QStringLiteral("/b/../a.html"),
                       QStringLiteral("https://127.0.0.1/./%61.html"), QStringLiteral("/%7Euser/"),
                       QStringLiteral("http://www.127.0.0.1/x.html")}));
    QVERIFY(writePage(r, QStringLiteral("a.html"), {QStringLiteral("/~user/")}));
    QVERIFY(writePage(r, QStringLiteral("~user/index.html"), {QStringLiteral("/a.html")}));
    QVERIFY(writePage(r, QStringLiteral("x.html"), {QStringLiteral("/y.html")}));
    QVERIFY(writePage(r, QStringLiteral("y.html"), {}));

    NginxServer nginx;
    const QString problem = nginx.start(
        {{r, 80, {}, {}, plainConfig},
         {r, 443, m_certificates.valid().certificateFile, m_certificates.valid().keyFile, QString()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(60000));

    // Each address once, in its normal form; the www. host's pages are
    // crawled (their links count) but are another site.
    QCOMPARE(crawl.urls(), (QStringList{"http://127.0.0.1/", "https://127.0.0.1/", "https://127.0.0.1/index.html",
                                "https://127.0.0.1/a.html", "https://127.0.0.1/~user/",
                                "http://www.127.0.0.1/x.html", "http://www.127.0.0.1/y.html"}));
    QCOMPARE(crawl.explanations(),
             (QStringList{"Redirects to https://127.0.0.1/", "200 OK", "Same page as https://127.0.0.1/", "200 OK",
                          "200 OK", "Another site: http://www.127.0.0.1", "Another site: http://www.127.0.0.1"}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sitemap.xml"));
    QCOMPARE(crawl.saveSitemap(path),
             QStringLiteral("3 addresses written, 4 left out (not fetched, failed, redirected or not a page)."));
    QCOMPARE(sitemapLocs(path),
             (QStringList{"https://127.0.0.1/", "https://127.0.0.1/a.html", "https://127.0.0.1/~user/"}));
}

void TestOneSiteEndToEnd::typedWwwIsTheSite()
{
    QTemporaryDir root;
    const QString r = root.path();
    QVERIFY(writePage(r, QStringLiteral("index.html"),
                      {QStringLiteral("/p.html"), QStringLiteral("http://127.0.0.1/q.html")}));
    QVERIFY(writePage(r, QStringLiteral("p.html"), {}));
    QVERIFY(writePage(r, QStringLiteral("q.html"), {}));
    NginxServer nginx;
    // Both hosts answer over plain http here.
    const QString problem = nginx.start({{r, 80, {}, {}, QString()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.beginCrawl(QStringLiteral("www.127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(60000));

    QCOMPARE(crawl.urls(), (QStringList{"http://www.127.0.0.1/", "http://www.127.0.0.1/p.html", "http://127.0.0.1/q.html"}));
    QCOMPARE(crawl.explanations(), (QStringList{"200 OK", "200 OK", "Another site: http://127.0.0.1"}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sitemap.xml"));
    crawl.saveSitemap(path);
    QCOMPARE(sitemapLocs(path), (QStringList{"http://www.127.0.0.1/", "http://www.127.0.0.1/p.html"}));
}

QTEST_MAIN(TestOneSiteEndToEnd)
#include "tst_onesite_e2e.moc"
