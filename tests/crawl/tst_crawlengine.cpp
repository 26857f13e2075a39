// The crawl engine alone, over a model of its own: no window, no widget.
// A scripted server on 127.0.0.1 port 80, inside the test's own network
// namespace, plays the site.

#include "crawl/crawlengine.h"
#include "crawl/urltablemodel.h"
#include "sitemap/sitemapwriter.h"
#include "support/netns.h"
#include "support/scriptedsite.h"
#include "web/cwebsocket.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A crawl over its own model, waited on without a window.
struct Crawl
{
    // The model the engine fills, one row per address it finds. Declared before engine, so it is
    // built before the engine and destroyed after it.
    UrlTableModel table;
    CrawlEngine engine{&table};
    // Each finished emission carries the status text as argument 0 and the completed flag as
    // argument 1, which status() and completed() read back.
    QSignalSpy finished{&engine, &CrawlEngine::finished};
    // Every progressChanged text, in the order emitted.
    QStringList progress;

    Crawl()
    {
        // A short limit, so a page the script never answers fails quickly instead of using up
        // run()'s 20-second wait.
        engine.fetcher()->setTimeLimit(300);
        // The engine is the context object, so the connection ends with it.
        QObject::connect(&engine, &CrawlEngine::progressChanged, &engine,
                         [this](const QString &text) { progress.append(text); });
    }

    // Returns false at once if begin reports a problem. Otherwise it waits up to 20000 ms and is
    // true only if finished arrived.
    bool run(const QString &typed)
    {
        if (!engine.begin(typed).problem.isEmpty())
            return false;
        return finished.wait(20000);
    }

    // Empty until finished has been emitted.
    QString status() const { return finished.isEmpty() ? QString() : finished.constLast().at(0).toString(); }
    bool completed() const { return !finished.isEmpty() && finished.constLast().at(1).toBool(); }

    // The display text of one column, read top row first.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < table.rowCount(); ++row)
            texts.append(table.data(table.index(row, column)).toString());
        return texts;
    }

    // The URL cell's tooltip holds the row's outcome in words, such as "200 OK".
    QStringList explanations() const
    {
        QStringList texts;
        for (int row = 0; row < table.rowCount(); ++row)
            texts.append(table.data(table.index(row, UrlColumn), Qt::ToolTipRole).toString());
        return texts;
    }
};

} // namespace

class TestCrawlEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void followsTheWorkedExample();
    void fetchesAFullTableToItsLastRow();
    void saysWhyTheStartPageFailed();
    void refusesTextThatNamesNoHost();
    void leavesOutExcludedLinks();
    void keepsOutcomesForTheSitemap();
    void stopsWithoutAnotherWord();
};

// QtTest calls init before every test function, so each one runs under the namespace requirement.
void TestCrawlEngine::init()
{
    CARTOLLE_REQUIRE_NETNS();
}

void TestCrawlEngine::followsTheWorkedExample()
{
    // The relative link l2.html resolves against the page to /l2.html, so both / and /l1.html name
    // the same row. /l3.html's link back to /l1.html adds nothing.
    ScriptedSite site({{"/", htmlPage({"/l1.html", "l2.html"})},
                       {"/l1.html", htmlPage({"l2.html", "/l3.html"})},
                       // l2.html never answers.
                       {"/l3.html", htmlPage({"/l1.html"})}});
    QVERIFY(site.listen());
    Crawl crawl;
    QVERIFY(crawl.run(QStringLiteral("127.0.0.1")));

    QCOMPARE(crawl.status(), QStringLiteral("Sitemap Generation Completed"));
    QVERIFY(crawl.completed());
    QCOMPARE(crawl.column(UrlColumn), (QStringList{"http://127.0.0.1/", "http://127.0.0.1/l1.html",
                                                   "http://127.0.0.1/l2.html", "http://127.0.0.1/l3.html"}));
    // The depth grows by one per link followed, and the priority drops 0.02 per level: / is 0,
    // /l1.html and /l2.html are 1, /l3.html is 2.
    QCOMPARE(crawl.column(DepthColumn), (QStringList{"0", "1", "1", "2"}));
    QCOMPARE(crawl.column(PriorityColumn), (QStringList{"1", "0.98", "0.98", "0.96"}));
    QCOMPARE(crawl.column(FrequencyColumn), (QStringList{"Weekly", "Weekly", "Weekly", "Weekly"}));
    // One message per row added, so four rows give four messages.
    QCOMPARE(crawl.progress, (QStringList{"Extracted 1 URLs, 0% please wait...", "Extracted 2 URLs, 0% please wait...",
                                          "Extracted 3 URLs, 0% please wait...", "Extracted 4 URLs, 25% please wait..."}));
    // The unanswered page keeps its row with the failure as its explanation, and the crawl still
    // completes.
    QCOMPARE(crawl.explanations(), (QStringList{"200 OK", "200 OK", "No answer within 25 seconds", "200 OK"}));
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/l1.html", "/l2.html", "/l3.html"}));
}

// With a limit of three rows, /, /1.html and /2.html fill the table. /3.html and /1.html's link to
// /4.html never become rows, yet every row that did get in is still fetched.
void TestCrawlEngine::fetchesAFullTableToItsLastRow()
{
    ScriptedSite site({{"/", htmlPage({"/1.html", "/2.html", "/3.html"})},
                       {"/1.html", htmlPage({"/4.html"})},
                       {"/2.html", htmlPage({})}});
    QVERIFY(site.listen());
    Crawl crawl;
    crawl.engine.setLinkLimit(3);
    QVERIFY(crawl.run(QStringLiteral("127.0.0.1")));
    QCOMPARE(crawl.table.rowCount(), 3);
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/1.html", "/2.html"}));
    QCOMPARE(crawl.explanations(), (QStringList{"200 OK", "200 OK", "200 OK"}));
}

void TestCrawlEngine::saysWhyTheStartPageFailed()
{
    // Only robots.txt answers. The start page never does, so the crawl ends uncompleted, names the
    // failed address in its status, and leaves no rows.
    ScriptedSite site({{"/robots.txt", "HTTP/1.0 404 Not Found\r\n\r\n"}});
    QVERIFY(site.listen());
    Crawl crawl;
    QVERIFY(crawl.run(QStringLiteral("127.0.0.1")));
    QVERIFY(!crawl.completed());
    QCOMPARE(crawl.status(), QStringLiteral("Could not fetch http://127.0.0.1/: No answer within 25 seconds"));
    QCOMPARE(crawl.table.rowCount(), 0);
    QVERIFY(!crawl.engine.isCrawling());
}

void TestCrawlEngine::refusesTextThatNamesNoHost()
{
    Crawl crawl;
    // The refusal comes back synchronously from begin: no crawl starts and the fetcher gets no
    // host.
    QCOMPARE(crawl.engine.begin(QStringLiteral("a b")).problem, QStringLiteral("\"a b\" is not a host name"));
    QVERIFY(!crawl.engine.isCrawling());
    QVERIFY(crawl.engine.fetcher()->host().isEmpty());
}

void TestCrawlEngine::leavesOutExcludedLinks()
{
    ScriptedSite site({{"/", htmlPage({"/tag/a.html", "/post/1.html", "/post/2.html?print=1", "/about.html"})},
                       {"/post/1.html", htmlPage({})},
                       {"/about.html", htmlPage({})}});
    QVERIFY(site.listen());
    Crawl crawl;
    // Exclusions match as text anywhere in the address: "/tag/" in the path, "print=" in the
    // query. Matching links never become rows or requests.
    crawl.engine.setExcludeTexts({QStringLiteral("/tag/"), QStringLiteral("print=")});
    QVERIFY(crawl.run(QStringLiteral("127.0.0.1")));
    QCOMPARE(crawl.column(UrlColumn), (QStringList{"http://127.0.0.1/", "http://127.0.0.1/post/1.html",
                                                   "http://127.0.0.1/about.html"}));
}

void TestCrawlEngine::keepsOutcomesForTheSitemap()
{
    // The redirect target /page.html is already a row from the start page, so following
    // /moved.html adds no second row.
    ScriptedSite site({{"/", htmlPage({"/gone.html", "/moved.html", "/page.html"})},
                       {"/gone.html", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"},
                       {"/moved.html", redirectAnswer("301 Moved Permanently", "/page.html")},
                       {"/page.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
                                      "Last-Modified: Mon, 30 Nov 2026 08:15:00 GMT\r\n\r\n<p>x</p>"}});
    QVERIFY(site.listen());
    Crawl crawl;
    QVERIFY(crawl.run(QStringLiteral("127.0.0.1")));
    QCOMPARE(crawl.explanations(),
             (QStringList{"200 OK", "404 Not Found", "Redirects to http://127.0.0.1/page.html", "200 OK"}));

    // The 404 row and the redirect row stay in the table but are left out of the sitemap, leaving
    // 2 entries and 2 left out.
    const SitemapSelection selection = selectSitemapEntries(crawl.table);
    QCOMPARE(selection.entries.size(), 2);
    QCOMPARE(selection.entries.at(0).loc, QStringLiteral("http://127.0.0.1/"));
    QCOMPARE(selection.entries.at(0).lastmod, QString());
    QCOMPARE(selection.entries.at(1).loc, QStringLiteral("http://127.0.0.1/page.html"));
    // The Last-Modified header becomes the entry's lastmod in ISO form with +00:00. The start page
    // sent none, so its lastmod is empty.
    QCOMPARE(selection.entries.at(1).lastmod, QStringLiteral("2026-11-30T08:15:00+00:00"));
    QCOMPARE(selection.leftOut, qsizetype(2));
}

void TestCrawlEngine::stopsWithoutAnotherWord()
{
    ScriptedSite site({{"/", htmlPage({"/slow.html", "/other.html"})}});
    QVERIFY(site.listen());
    Crawl crawl;
    // A long limit keeps /slow.html hanging, so stop() lands while that fetch is still in flight.
    crawl.engine.fetcher()->setTimeLimit(5000);
    QVERIFY(crawl.engine.begin(QStringLiteral("127.0.0.1")).problem.isEmpty());
    // Stopped while /slow.html hangs: nothing more is fetched or reported.
    QVERIFY(QTest::qWaitFor([&] { return site.visited().contains("/slow.html"); }, 5000));
    // Stopping takes effect at once, with no finished signal. Waiting 300 ms afterwards shows that
    // none arrives late and that /other.html is never requested.
    crawl.engine.stop();
    QVERIFY(!crawl.engine.isCrawling());
    QTest::qWait(300);
    QCOMPARE(crawl.finished.size(), 0);
    // The three rows found before stopping stay: /, /slow.html and /other.html.
    QCOMPARE(crawl.table.rowCount(), 3);
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/slow.html"}));
}

QTEST_GUILESS_MAIN(TestCrawlEngine)
#include "tst_crawlengine.moc"
