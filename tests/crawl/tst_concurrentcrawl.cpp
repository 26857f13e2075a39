// Several pages in flight: whatever order the answers arrive in, the table
// and the sitemap are those of a crawl that fetches one page at a time.
// Scripted servers on 127.0.0.1 port 80, inside the test's own network
// namespace, answer slowly, out of order, or ask to be spared.

#include "crawl/crawlengine.h"
#include "crawl/pagereaders.h"
#include "crawl/urltablemodel.h"
#include "sitemap/sitemapwriter.h"
#include "support/netns.h"
#include "support/rowoutcomes.h"
#include "support/scriptedsite.h"
#include "web/cwebsocket.h"
#include "web/httpclient.h"

#include <QSslSocket>
#include <QRandomGenerator>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

using Script = ScriptedServer::Script;
using Step = ScriptedServer::Step;

namespace {

// Everything a crawl leaves: each row's four cells and outcome, the status
// line, and the sitemap's bytes.
struct CrawlResult
{
    QStringList rows;
    QString status;
    QByteArray sitemap;
    QStringList requested;
    int peakConnections = 0;      // as the server counted them
    int peakClientConnections = 0; // the crawler's own sockets not yet closed
};

// connections 0: as many as the answer time allows, as the window and
// cartolle-cli keep by default.
CrawlResult crawl(ScriptedServer &server, int connections, int linkLimit = 0, int timeLimit = 400)
{
    UrlTableModel table;
    CrawlEngine engine(&table);
    engine.fetcher()->setTimeLimit(timeLimit);
    if (connections > 0)
        engine.setConnections(connections);
    else
        engine.setAdaptiveConnections();
    engine.setLinkLimit(linkLimit);
    QSignalSpy finished(&engine, &CrawlEngine::finished);
    const int requestsBefore = int(server.requests().size());
    // The crawler's side, sampled: a server notices a closed connection late.
    int peakClient = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &engine, [&engine, &peakClient] {
        peakClient = qMax(peakClient, engine.httpClient()->socketsInUse());
    });
    sample.start(1);
    engine.begin(QStringLiteral("127.0.0.1"));
    if (!finished.wait(60000))
        return {};

    CrawlResult result;
    result.peakClientConnections = peakClient;
    result.status = finished.constFirst().at(0).toString();
    result.rows = rowsAsText(table);
    result.sitemap = sitemapDocument(selectSitemapEntries(table).entries);
    for (qsizetype i = requestsBefore; i < server.requests().size(); ++i)
        result.requested.append(QString::fromLatin1(requestedPath(server.requests().at(i))));
    result.peakConnections = server.peakOpenConnections();
    return result;
}

// A site of pages linking at random to one another, some answering slowly,
// some failing, some redirecting, each after a delay drawn from the seed.
// The home page is an ordinary page; with hangs, some pages never answer.
// With padding, each page carries that many bytes more in a comment.
class RandomSite
{
public:
    RandomSite(quint32 seed, int pages, bool hangs = true, int padding = 0)
    {
        QRandomGenerator random(seed);
        for (int page = 0; page < pages; ++page) {
            QList<QByteArray> links;
            const int count = page == 0 ? 8 : 1 + int(random.bounded(5));
            for (int i = 0; i < count; ++i)
                links.append("/p" + QByteArray::number(random.bounded(pages)) + ".html");
            const QByteArray path = page == 0 ? QByteArray("/") : "/p" + QByteArray::number(page) + ".html";
            Script script;
            const int delay = int(random.bounded(60));
            const quint32 kind = random.bounded(10);
            switch (page == 0 || (!hangs && kind == 0) ? 9 : kind) {
            case 0: // never answers: the fetch runs out of time
                script.steps.append(Step{QByteArray(), delay});
                script.end = ScriptedServer::End::KeepOpen;
                break;
            case 1: // reset before any answer
                script.end = ScriptedServer::End::Reset;
                script.endDelayMs = delay;
                break;
            case 2:
                script.steps.append(Step{redirectAnswer("301 Moved Permanently", links.constFirst()), delay});
                break;
            case 3:
                script.steps.append(Step{"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n", delay});
                break;
            default: {
                // The answer in two parts, the second after a further delay.
                const QByteArray answer = htmlPage(links) + "<!--" + QByteArray(padding, 'x') + "-->";
                script.steps.append(Step{answer.left(answer.size() / 2), delay});
                script.steps.append(Step{answer.mid(answer.size() / 2), int(random.bounded(30))});
            }
            }
            m_scripts.insert(path, script);
        }
        m_server.setRouter([this](const QByteArray &request) {
            if (request.isEmpty())
                return Script();
            const QByteArray path = requestedPath(request);
            if (path == "/robots.txt")
                return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n");
            return m_scripts.value(path, ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n"));
        });
    }

    bool listen() { return m_server.listen(80); }
    ScriptedServer &server() { return m_server; }

private:
    ScriptedServer m_server;
    QHash<QByteArray, Script> m_scripts;
};

} // namespace

class TestConcurrentCrawl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sameTableWhateverTheOrder_data();
    void sameTableWhateverTheOrder();
    void keepsMoreInFlightWhileTheServerKeepsUp();
    void keepsFewerInFlightAsTheServerSlows();
    void keepsToAServersFewWorkers();
    void waitsWhenAskedToSpareTheServer_data();
    void waitsWhenAskedToSpareTheServer();
    void stopsAtTheLimitWithFetchesInFlight_data();
    void stopsAtTheLimitWithFetchesInFlight();
};

void TestConcurrentCrawl::init()
{
    CARTOLLE_REQUIRE_NETNS();
}

// Pages past PageReaders::smallestSent are read on the reader threads, and
// come back in whatever order those finish.
const int readOffThread = int(PageReaders::smallestSent) + 1;

void TestConcurrentCrawl::sameTableWhateverTheOrder_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("padding");
    for (quint32 seed : {1u, 7u, 42u, 2026u})
        QTest::addRow("seed %u", seed) << seed << 0;
    for (quint32 seed : {5u, 2027u})
        QTest::addRow("seed %u, pages read off the crawl's thread", seed) << seed << readOffThread;
}

void TestConcurrentCrawl::sameTableWhateverTheOrder()
{
    QFETCH(quint32, seed);
    QFETCH(int, padding);
    RandomSite site(seed, 60, true, padding);
    QVERIFY(site.listen());

    const CrawlResult one = crawl(site.server(), 1);
    const CrawlResult six = crawl(site.server(), 6);
    QVERIFY(one.rows.size() > 10);
    QCOMPARE(six.rows, one.rows);
    QCOMPARE(six.status, one.status);
    QCOMPARE(six.sitemap, one.sitemap);
    // Each row was fetched once, plus robots.txt, in both crawls.
    QCOMPARE(six.requested.size(), one.requested.size());
    QCOMPARE(one.requested.size(), one.rows.size() + 1);
    // The six-at-once crawl really had several connections open, and never more than six.
    QVERIFY2(six.peakClientConnections > 1, qPrintable(QString::number(six.peakClientConnections)));
    QVERIFY2(six.peakClientConnections <= 6, qPrintable(QString::number(six.peakClientConnections)));
    QVERIFY2(one.peakClientConnections == 1, qPrintable(QString::number(one.peakClientConnections)));

    // As many as the answer time allows: the same again, on six connections at the most.
    const CrawlResult adaptive = crawl(site.server(), 0);
    QCOMPARE(adaptive.rows, one.rows);
    QCOMPARE(adaptive.status, one.status);
    QCOMPARE(adaptive.sitemap, one.sitemap);
    QCOMPARE(adaptive.requested.size(), one.requested.size());
    QVERIFY2(adaptive.peakClientConnections <= 6, qPrintable(QString::number(adaptive.peakClientConnections)));
}

namespace {

// A site of pages in a tree, page n linking to pages 2n + 1 and 2n + 2;
// each answered after delayMs(k), k counting the requests so far.
class TreeSite
{
public:
    TreeSite(int pages, std::function<int(int)> delayMs)
    {
        m_server.setRouter([this, pages, delayMs](const QByteArray &request) {
            if (request.isEmpty())
                return Script();
            const QByteArray path = requestedPath(request);
            if (path == "/robots.txt")
                return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n");
            if (path != "/" && !(path.startsWith("/p") && path.endsWith(".html")))
                return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n");
            const int page = path == "/" ? 0 : path.sliced(2, path.size() - 7).toInt();
            QList<QByteArray> links;
            for (int child : {2 * page + 1, 2 * page + 2}) {
                if (child < pages)
                    links.append("/p" + QByteArray::number(child) + ".html");
            }
            Script script;
            script.steps.append(Step{htmlPage(links), delayMs(m_requests++)});
            return script;
        });
    }

    bool listen() { return m_server.listen(80); }

private:
    ScriptedServer m_server;
    int m_requests = 0;
};

// The requests in flight at the end of a crawl of the site listening, of so many pages.
int inFlightAfterCrawl(int pages)
{
    UrlTableModel table;
    CrawlEngine engine(&table);
    engine.setAdaptiveConnections();
    QSignalSpy finished(&engine, &CrawlEngine::finished);
    engine.begin(QStringLiteral("127.0.0.1"));
    if (!finished.wait(60000) || table.rowCount() != pages || !engine.adaptsConnections())
        return -1;
    return engine.connections();
}

} // namespace

void TestConcurrentCrawl::keepsMoreInFlightWhileTheServerKeepsUp()
{
    // Every answer after 20 ms, however many are in flight.
    const int pages = 320;
    TreeSite site(pages, [](int) { return 20; });
    QVERIFY(site.listen());
    const int inFlight = inFlightAfterCrawl(pages);
    QVERIFY2(inFlight > CrawlEngine::defaultConnections, qPrintable(QString::number(inFlight)));
    QVERIFY2(inFlight <= CrawlEngine::mostAdaptive, qPrintable(QString::number(inFlight)));
}

void TestConcurrentCrawl::keepsFewerInFlightAsTheServerSlows()
{
    // Each answer half a millisecond slower than the one before.
    const int pages = 200;
    TreeSite site(pages, [](int request) { return 2 + request / 2; });
    QVERIFY(site.listen());
    const int inFlight = inFlightAfterCrawl(pages);
    QVERIFY2(inFlight >= CrawlEngine::leastAdaptive, qPrintable(QString::number(inFlight)));
    QVERIFY2(inFlight < CrawlEngine::defaultConnections, qPrintable(QString::number(inFlight)));
}

void TestConcurrentCrawl::keepsToAServersFewWorkers()
{
    CrawlResult one;
    {
        RandomSite site(99, 40, false);
        QVERIFY(site.listen());
        one = crawl(site.server(), 1, 0, 10000);
    }
    // The same site behind a server that serves two connections at a time:
    // the other fetches wait their turn.
    RandomSite narrow(99, 40, false);
    narrow.server().setMaxOpenConnections(2);
    QVERIFY(narrow.listen());
    const CrawlResult six = crawl(narrow.server(), 6, 0, 10000);
    QVERIFY(one.rows.size() > 10);
    QCOMPARE(six.rows, one.rows);
    QCOMPARE(six.sitemap, one.sitemap);
    QCOMPARE(six.peakConnections, 2);
}

void TestConcurrentCrawl::waitsWhenAskedToSpareTheServer_data()
{
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<int>("connectionsAfter");
    QTest::newRow("six chosen") << false << 3;
    // Halved, and no longer grown by fast answers.
    QTest::newRow("as the answer time allows") << true << CrawlEngine::defaultConnections / 2;
}

void TestConcurrentCrawl::waitsWhenAskedToSpareTheServer()
{
    QFETCH(bool, adaptive);
    QFETCH(int, connectionsAfter);
    int busyAnswers = 0;
    ScriptedServer server;
    server.setRouter([&busyAnswers](const QByteArray &request) {
        const QByteArray path = requestedPath(request);
        if (path == "/")
            return ScriptedServer::answer(htmlPage({"/a.html", "/busy.html", "/c.html"}));
        if (path == "/busy.html" && busyAnswers++ == 0)
            return ScriptedServer::answer("HTTP/1.0 429 Too Many Requests\r\nRetry-After: 1\r\n\r\n");
        if (path == "/robots.txt")
            return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n");
        return ScriptedServer::answer(htmlPage({}) + "<p>" + path + "</p>");
    });
    QVERIFY(server.listen(80));

    UrlTableModel table;
    CrawlEngine engine(&table);
    if (adaptive)
        engine.setAdaptiveConnections();
    else
        engine.setConnections(6);
    QSignalSpy finished(&engine, &CrawlEngine::finished);
    engine.begin(QStringLiteral("127.0.0.1"));
    QVERIFY(finished.wait(20000));

    // Asked again after the wait, the page answered: it is a page like any other.
    QCOMPARE(busyAnswers, 2);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.data(table.index(2, UrlColumn)).toString(), QStringLiteral("http://127.0.0.1/busy.html"));
    QCOMPARE(table.data(table.index(2, UrlColumn), Qt::ToolTipRole).toString(), QStringLiteral("200 OK"));
    // Fewer connections for the rest of the crawl.
    QCOMPARE(engine.connections(), connectionsAfter);
    QVERIFY(!engine.adaptsConnections());
}

void TestConcurrentCrawl::stopsAtTheLimitWithFetchesInFlight_data()
{
    QTest::addColumn<int>("padding");
    QTest::newRow("small pages") << 0;
    // The crawl ends with pages still being read: their readings are dropped.
    QTest::newRow("pages read off the crawl's thread") << readOffThread;
}

void TestConcurrentCrawl::stopsAtTheLimitWithFetchesInFlight()
{
    QFETCH(int, padding);
    QList<QByteArray> links;
    for (int i = 1; i <= 12; ++i)
        links.append("/" + QByteArray::number(i) + ".html");
    ScriptedServer server;
    server.setRouter([&links, padding](const QByteArray &request) {
        const QByteArray path = requestedPath(request);
        if (path == "/robots.txt")
            return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n");
        // Every page links to all the others, each answer a little slower
        // and each page its own.
        Script script = ScriptedServer::answer(htmlPage(links) + "<p>" + path + "</p><!--" + QByteArray(padding, 'x')
                                               + "-->");
        script.steps.first().delayMs = int(path.size()) * 3;
        return script;
    });
    QVERIFY(server.listen(80));

    const CrawlResult result = crawl(server, 6, 5);
    QCOMPARE(result.rows.size(), 5);
    QCOMPARE(result.status, QStringLiteral("Sitemap Generation Completed"));
    // Every row was fetched and answered; nothing beyond the table was asked for.
    for (const QString &row : result.rows)
        QVERIFY2(row.endsWith(QLatin1String("| 200 OK")), qPrintable(row));
    QCOMPARE(result.requested.size(), 6);
    QCOMPARE(QSet<QString>(result.requested.cbegin() + 1, result.requested.cend()),
             (QSet<QString>{"/", "/1.html", "/2.html", "/3.html", "/4.html"}));
}

QTEST_GUILESS_MAIN(TestConcurrentCrawl)
#include "tst_concurrentcrawl.moc"
