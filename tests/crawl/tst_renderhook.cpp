// The engine's side of rendering, with a renderer of the test's own in place
// of a browser: which pages go to it, that the table waits for a rendered
// page and stays the one a crawl of one page at a time builds, at most two
// renders at once, a failed render's row, and a rendered page whose text an
// earlier row has. A real nginx serves the shells on 127.0.0.1 port 80 in
// the test's own network namespace.

#include "crawl/crawlengine.h"
#include "crawl/crawlsummary.h"
#include "crawl/urltablemodel.h"
#include "sitemap/sitemapwriter.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/nginx.h"

#include <QHash>

#include <functional>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

const QByteArray shell = "<!doctype html><html><head><title>App</title></head><body><div id=\"root\"></div>"
                         "<script src=\"/app.js\"></script></body></html>";

// What the test's browser makes of each page, and after how long.
struct Built
{
    QString html;
    QString text;
    QString problem;
    int delayMs = 0;
};

// A renderer that answers from a table, later rows sooner, so that renders
// end out of table order.
class TableRenderer : public PageRenderer
{
public:
    explicit TableRenderer(QHash<QString, Built> pages)
        : m_pages(std::move(pages))
    {
    }

    void render(int ticket, const QString &address) override
    {
        asked.append(QUrl(address).path() + (QUrl(address).hasQuery() ? QLatin1Char('?') + QUrl(address).query()
                                                                       : QString()));
        if (onAsk)
            onAsk();
        ++m_running;
        peak = qMax(peak, m_running);
        const Built built = m_pages.value(asked.constLast());
        const int generation = m_generation;
        QTimer::singleShot(built.delayMs, this, [this, ticket, address, built, generation] {
            if (generation != m_generation)
                return;
            --m_running;
            RenderedPage page;
            page.problem = built.problem;
            if (page.problem.isEmpty()) {
                page.address = address;
                page.html = built.html;
                page.text = built.text;
            }
            Q_EMIT rendered(ticket, page);
        });
    }

    void cancel() override
    {
        ++m_generation;
        m_running = 0;
    }

    QStringList asked;
    int peak = 0;
    std::function<void()> onAsk; // called as each page is asked for

private:
    QHash<QString, Built> m_pages;
    int m_running = 0;
    int m_generation = 0;
};

QHash<QString, Built> builtPages()
{
    return {
        {"/", {"<a href=\"/a\">a</a><a href=\"/b\">b</a><a href=\"/c\">c</a><a href=\"/static.html\">s</a>",
               "Home", {}, 150}},
        {"/a", {"<a href=\"/d\">d</a><a href=\"/same?x=1\">same</a>", "Page A", {}, 120}},
        {"/b", {"<a href=\"/e\">e</a>", "Page B", {}, 40}},
        {"/c", {{}, {}, "Render timed out", 10}},
        {"/d", {"<p>no link</p>", "Page D", {}, 60}},
        // The same document as /a under a query address.
        {"/same?x=1", {"<a href=\"/d\">d</a><a href=\"/same?x=1\">same</a>", "Page   A", {}, 5}},
        {"/e", {"<a href=\"/a#top\">a</a>", "Page E", {}, 1}},
    };
}

struct Crawled
{
    QStringList rows; // address | depth | outcome
    QByteArray sitemap;
    qsizetype rendered = 0;
    QStringList asked;
    int peak = 0;
    std::function<void()> onAsk; // called as each page is asked for
};

// With stopAt, the crawl is stopped as the renderer is asked for that many
// pages, and goes on a moment later.
Crawled crawl(int connections, RenderMode mode, int stopAt = 0)
{
    UrlTableModel table;
    CrawlEngine engine(&table);
    engine.setConnections(connections);
    TableRenderer renderer(builtPages());
    engine.setRenderer(&renderer, mode);
    bool resumed = false;
    if (stopAt > 0) {
        renderer.onAsk = [&] {
            if (renderer.asked.size() != stopAt)
                return;
            QTimer::singleShot(0, &engine, [&] {
                engine.stop();
                QTimer::singleShot(50, &engine, [&] { resumed = engine.resume(); });
            });
        };
    }
    QSignalSpy finished(&engine, &CrawlEngine::finished);
    engine.begin(QStringLiteral("127.0.0.1"));
    if (!finished.wait(30000) || (stopAt > 0 && !resumed))
        return {};
    Crawled result;
    for (int row = 0; row < table.rowCount(); ++row) {
        const PageOutcome outcome = table.data(table.index(row, UrlColumn), OutcomeRole).value<PageOutcome>();
        result.rows.append(table.data(table.index(row, UrlColumn)).toString().mid(16) + QStringLiteral(" | ")
                           + table.data(table.index(row, DepthColumn)).toString() + QStringLiteral(" | ")
                           + outcome.explanation());
    }
    result.sitemap = sitemapDocument(selectSitemapEntries(table).entries);
    result.rendered = summariseCrawl(table, 0).rendered;
    result.asked = renderer.asked;
    result.peak = renderer.peak;
    return result;
}

} // namespace

class TestRenderHook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void waitsForRenderedPagesInTableOrder_data();
    void waitsForRenderedPagesInTableOrder();
    void neverAsksTheRenderer();
    void stopsAndGoesOnDuringRenders_data();
    void stopsAndGoesOnDuringRenders();

private:
    QTemporaryDir m_root;
    NginxServer m_nginx;
};

void TestRenderHook::initTestCase()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
    QVERIFY(m_root.isValid());
    for (const char *name : {"index.html", "a", "b", "c", "d", "e", "same"})
        QVERIFY(writeFile(m_root.filePath(QLatin1String(name)), shell));
    // A page of its own: links and text, no script.
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("static.html")),
                      "<html><body><p>A page as the server sends it.</p><a href=\"/e\">e</a></body></html>"));
    const QString problem = m_nginx.start({{m_root.path(), 80, {}, {}, QString()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestRenderHook::waitsForRenderedPagesInTableOrder_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("eight in flight") << 8;
}

void TestRenderHook::waitsForRenderedPagesInTableOrder()
{
    QFETCH(int, connections);

    const Crawled crawled = crawl(connections, RenderMode::Auto);
    const QStringList expected{
        "/ | 0 | 200 OK",
        "/a | 1 | 200 OK",
        "/b | 1 | 200 OK",
        "/c | 1 | Render timed out",
        "/static.html | 1 | 200 OK",
        "/d | 2 | 200 OK",
        "/same?x=1 | 2 | Same page as http://127.0.0.1/a",
        "/e | 2 | 200 OK",
    };
    QCOMPARE(crawled.rows, expected);
    // The page with links and no script is read as sent; the others are built.
    QCOMPARE(crawled.asked.size(), 7);
    QVERIFY(!crawled.asked.contains(QStringLiteral("/static.html")));
    QCOMPARE(crawled.rendered, 6); // the timed-out page is not counted
    QVERIFY2(crawled.peak <= PageRenderer::maxAtOnce, qPrintable(QString::number(crawled.peak)));
    if (connections > 1)
        QCOMPARE(crawled.peak, PageRenderer::maxAtOnce); // renders run ahead of the cursor
    // The same sitemap however many pages were in flight.
    QCOMPARE(crawled.sitemap, crawl(1, RenderMode::Auto).sitemap);
}

void TestRenderHook::neverAsksTheRenderer()
{
    const Crawled crawled = crawl(4, RenderMode::Never);
    QCOMPARE(crawled.rows, QStringList{"/ | 0 | 200 OK"});
    QVERIFY(crawled.asked.isEmpty());
    QCOMPARE(crawled.rendered, 0);
}

void TestRenderHook::stopsAndGoesOnDuringRenders_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("stopAt");
    QTest::newRow("one at a time, while /a renders") << 1 << 2;
    QTest::newRow("eight in flight, while /c renders") << 8 << 4;
}

void TestRenderHook::stopsAndGoesOnDuringRenders()
{
    QFETCH(int, connections);
    QFETCH(int, stopAt);

    // Renders cut short by Stop are asked for again; none is applied twice
    // or to another row, and the table is the one an unbroken crawl builds.
    const Crawled whole = crawl(1, RenderMode::Auto);
    const Crawled broken = crawl(connections, RenderMode::Auto, stopAt);
    QVERIFY(!whole.rows.isEmpty());
    QCOMPARE(broken.rows, whole.rows);
    QCOMPARE(broken.sitemap, whole.sitemap);
    QVERIFY2(broken.asked.size() > whole.asked.size(), qPrintable(broken.asked.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestRenderHook)
#include "tst_renderhook.moc"
