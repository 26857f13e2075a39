// The window renders in auto: the test app served by nginx with history
// routing on 127.0.0.1 port 80, in the test's own network namespace,
// crawled from Begin as a user would.

#include "render/webrenderer.h"
#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/nginx.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// Each private slot is run by QTest in declaration order, so initTestCase has the server up before
// the crawl test starts.
class TestRenderWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rendersTheShellsOfASite();

private:
    // The server belongs to the test object: it is started once in initTestCase and stays up for
    // the crawl test.
    NginxServer m_nginx;
};

void TestRenderWindow::initTestCase()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
    // robots.txt answers 404, so no robots rules apply to the crawl; try_files serves index.html
    // for any path without a file of its own, which lets /about, /products and the rest load the
    // one app; the types block gives the HTML, script and JSON content types. An empty string back
    // means the server started.
    const QString problem = m_nginx.start(
        {{QStringLiteral(CARTOLLE_SOURCE_DIR "/tests/data/render/app"), 80, {}, {},
          QStringLiteral("location = /robots.txt { return 404; }\n"
                         "location / { try_files $uri /index.html; }\n"
                         "types { text/html html; application/javascript js; application/json json; }\n")}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestRenderWindow::rendersTheShellsOfASite()
{
    // Declared before the harness so that it is destroyed after it, since the window keeps a
    // pointer to it.
    WebRenderer renderer;
    CrawlHarness harness;
    harness.window.setPageRenderer(&renderer);
    // Only the host is given, without a scheme, as a user would type it.
    harness.beginCrawl(QStringLiteral("127.0.0.1"));
    // The crawl may take up to 120000 ms, two minutes, to stop.
    QVERIFY(harness.waitUntilStopped(120000));

    QStringList urls;
    for (const TableRow &row : harness.rows())
        urls.append(row.url);
    // The rows are compared in table order, not as a set, so a change in the order the crawl adds
    // pages fails here too.
    const QStringList expected{"http://127.0.0.1/",
                               "http://127.0.0.1/about",
                               "http://127.0.0.1/products",
                               "http://127.0.0.1/guide",
                               "http://127.0.0.1/contact",
                               "http://127.0.0.1/products/widget",
                               "http://127.0.0.1/products/gadget",
                               "http://127.0.0.1/guide?id=install",
                               "http://127.0.0.1/guide?id=usage",
                               "http://127.0.0.1/late",
                               "http://127.0.0.1/late/found"};
    QCOMPARE(urls, expected);
    const QStringList why = harness.explanations();
    // Indexes 7 and 8 are the two guide?id= rows: both are reported as the page already found at
    // /guide.
    QCOMPARE(why.at(7), QStringLiteral("Same page as http://127.0.0.1/guide"));
    QCOMPARE(why.at(8), QStringLiteral("Same page as http://127.0.0.1/guide"));
    // 9 of the 11 rows are 200 OK; the other two are the same-page rows checked just above.
    QCOMPARE(why.count(QStringLiteral("200 OK")), 9);
    // The 11 counts every row, the two same-page rows included.
    QCOMPARE(harness.status->text(), QStringLiteral("Sitemap Generation Completed (11 pages rendered)"));
    QVERIFY2(harness.status->toolTip().endsWith(QStringLiteral("11 rendered")), qPrintable(harness.status->toolTip()));
}

int main(int argc, char **argv)
{
    // Before the application object, as the program itself does.
    prepareRendering();
    // A QApplication and not a QGuiApplication, because the harness builds a window with widgets
    // such as its QLabel status.
    QApplication application(argc, argv);
    TestRenderWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_render_window.moc"
