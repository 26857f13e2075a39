// The crawl driver against a scripted server on 127.0.0.1 port 80, inside
// the test's own network namespace.

#include "app/urltableview.h"
#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/scriptedsite.h"
#include "support/sitemapfile.h"
#include "web/cwebsocket.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Script = ScriptedServer::Script;

namespace {

const QString host = QStringLiteral("127.0.0.1");

// Thin wrapper so the site maps below read as short literals.
QByteArray page(const QList<QByteArray> &hrefs)
{
    return htmlPage(hrefs);
}

// A redirect answer whose body may still carry links, used to check that those body links are not
// followed.
QByteArray redirect(const QByteArray &status, const QByteArray &location, const QList<QByteArray> &hrefs = {})
{
    return redirectAnswer(status, location, hrefs);
}

using Site = ScriptedSite;

// Builds an expected row from four Latin-1 strings; frequency defaults to "Weekly", the value
// every test expects when it does not choose one.
TableRow row(const char *url, const char *depth, const char *priority, const char *frequency = "Weekly")
{
    return TableRow{QString::fromLatin1(url), QString::fromLatin1(depth), QString::fromLatin1(priority),
                    QString::fromLatin1(frequency)};
}

} // namespace

class TestCrawlDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void followsTheWorkedExample();
    void saysWhyStartPageFailed_data();
    void saysWhyStartPageFailed();
    void refusesTextThatNamesNoHost_data();
    void refusesTextThatNamesNoHost();
    void recordsEachRowsOutcome();
    void keepsOnlyStartRowForPageWithoutLinks();
    void readsUnparsableCellsAsZero();
    void appliesFrequencyChangeToLaterRows();
    void keepsTableWhenBegunAgain();
    void stopsAtTheLinkLimit();
    void appliesLimitChangeFromNextRow();
    void followsRedirectsThroughTable();
    void endsRedirectLoop();
    void stopsAndGoesOnFromTheTable();
    void closingTheWindowStopsTheCrawl_data();
    void closingTheWindowStopsTheCrawl();
};

void TestCrawlDriver::init()
{
    // Runs before each test function, so each one checks the network namespace before it listens
    // on port 80.
    CARTOLLE_REQUIRE_NETNS();
}

void TestCrawlDriver::followsTheWorkedExample()
{
    // "l2.html" is relative: from "/" and from "/l1.html" it resolves to the same /l2.html, which
    // gives one row, not two.
    Site site({{"/", page({"/l1.html", "l2.html"})},
               {"/l1.html", page({"l2.html", "/l3.html"})},
               // l2.html never answers.
               {"/l3.html", page({"/l1.html"})}});
    QVERIFY(site.listen());

    CrawlHarness crawl;
    // A 300 ms time limit makes the unanswered /l2.html fail quickly instead of holding the test.
    crawl.fetcher->setTimeLimit(300);
    QStringList statusAfterEachPage;
    QList<bool> paintingFreely;
    const auto record = [&] {
        statusAfterEachPage.append(crawl.status->text());
        paintingFreely.append(crawl.table->updatesEnabled() || crawl.status->updatesEnabled());
    };
    crawl.afterEachPage(record);

    crawl.beginCrawl(host);
    QCOMPARE(crawl.host->text(), host);
    QVERIFY(crawl.isCrawling());
    QVERIFY(!crawl.host->isEnabled());
    QVERIFY(!crawl.reset->isEnabled());
    QCOMPARE(crawl.status->text(), QStringLiteral("www.tarnwell.example"));
    QVERIFY(crawl.waitForCompletion(10000));

    // Priority falls by 0.02 per level of depth: depth 0 gives 1, depth 1 gives 0.98, depth 2
    // gives 0.96.
    const QVector<TableRow> expected{
        row("http://127.0.0.1/", "0", "1"),
        row("http://127.0.0.1/l1.html", "1", "0.98"),
        row("http://127.0.0.1/l2.html", "1", "0.98"),
        row("http://127.0.0.1/l3.html", "2", "0.96"),
    };
    QCOMPARE(crawl.rows(), expected);
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/l1.html", "/l2.html", "/l3.html"}));
    // The third entry equals the second because a failed fetch leaves the count and the percentage
    // as they were.
    QCOMPARE(statusAfterEachPage,
             (QStringList{QStringLiteral("Extracted 3 URLs, 0% please wait..."),
                          QStringLiteral("Extracted 4 URLs, 25% please wait..."),
                          QStringLiteral("Extracted 4 URLs, 25% please wait..."), // l2 failed
                          QStringLiteral("Sitemap Generation Completed")}));
    QVERIFY(crawl.host->isEnabled());
    QVERIFY(crawl.reset->isEnabled());
    // The table and the status line are redrawn on a timer during the
    // crawl, and paint freely again once it is over.
    QCOMPARE(paintingFreely, (QList<bool>{false, false, false, true}));
    QVERIFY(crawl.table->updatesEnabled());
    QVERIFY(crawl.status->updatesEnabled());
}

void TestCrawlDriver::saysWhyStartPageFailed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("listening");
    // Both kinds of empty array are used: QByteArray() is null, so robots.txt is left out of the
    // map, while QByteArray("") is empty but not null, so the server sends no bytes for it.
    QTest::addColumn<QByteArray>("robots"); // robots.txt's answer; null for 404
    QTest::addColumn<QString>("status");

    // robots.txt is asked for first, so a server that cannot be reached is
    // found there.
    QTest::newRow("refused") << "http://127.0.0.1/some/page.html" << false << QByteArray()
                             << "Could not fetch http://127.0.0.1/robots.txt: Connection refused";
    QTest::newRow("host not found") << "no-such-host.invalid" << false << QByteArray()
                                    << "Could not fetch http://no-such-host.invalid/robots.txt: Host not found";
    QTest::newRow("www typed is fetched as typed") << "www.127.0.0.1" << false << QByteArray()
                                                   << "Could not fetch http://www.127.0.0.1/robots.txt: Host not found";
    QTest::newRow("robots.txt closed at once") << "127.0.0.1" << true << QByteArray("")
                                               << "Could not fetch http://127.0.0.1/robots.txt: Connection closed "
                                                  "before any status line";
    // Here robots.txt gets a 404 and "/" is absent from the map, so the start page gets no answer
    // and runs into the 300 ms limit.
    QTest::newRow("start page never answers") << "127.0.0.1" << true << QByteArray()
                                              << "Could not fetch http://127.0.0.1/: No answer within 25 seconds";
}

void TestCrawlDriver::saysWhyStartPageFailed()
{
    QFETCH(QString, typed);
    QFETCH(bool, listening);
    QFETCH(QByteArray, robots);
    QFETCH(QString, status);

    QMap<QByteArray, QByteArray> pages;
    // isNull, not isEmpty, so the "closed at once" row still inserts its empty answer.
    if (!robots.isNull())
        pages.insert("/robots.txt", robots);
    Site site(pages);
    if (listening)
        QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.fetcher->setTimeLimit(300);
    crawl.beginCrawl(typed);
    QVERIFY(crawl.waitUntilStopped(30000));
    QCOMPARE(crawl.status->text(), status);
    QCOMPARE(crawl.table->rowCount(), 0);
    QVERIFY(crawl.host->isEnabled());
    QVERIFY(crawl.reset->isEnabled());
}

void TestCrawlDriver::refusesTextThatNamesNoHost_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("status");

    // Empty text and text of only blanks give the same message; other text that names no host is
    // quoted back.
    QTest::newRow("empty") << "" << "Type a host name first";
    QTest::newRow("blanks") << "   " << "Type a host name first";
    QTest::newRow("slash") << "/" << "\"/\" is not a host name";
    QTest::newRow("blank inside") << "my site.example" << "\"my site.example\" is not a host name";
}

void TestCrawlDriver::refusesTextThatNamesNoHost()
{
    QFETCH(QString, typed);
    QFETCH(QString, status);

    CrawlHarness crawl;
    crawl.beginCrawl(typed);
    QCOMPARE(crawl.status->text(), status);
    QVERIFY(crawl.begin->isEnabled());
    QVERIFY(crawl.host->isEnabled());
    // Nothing was asked of the fetcher.
    QVERIFY(crawl.fetcher->host().isEmpty());
    // Lets queued events run, so a row added late would still be caught by the count below.
    QTest::qWait(50);
    QCOMPARE(crawl.table->rowCount(), 0);
}

void TestCrawlDriver::recordsEachRowsOutcome()
{
    const QByteArray html = "Content-Type: text/html\r\n\r\n<p>x</p>";
    // /slow.html has no entry in the map and so never answers, and /nohead.html is answered with
    // no bytes at all; together they give the last two explanations below.
    Site site({{"/", page({"/ok.html", "/missing.html", "/secret.html", "/moved.html", "/manual.pdf",
                           "/data.xml", "/teapot.html", "/nohead.html", "/slow.html"})},
               {"/ok.html", "HTTP/1.0 200 OK\r\n" + html},
               {"/missing.html", "HTTP/1.0 404 Not Found\r\n" + html},
               {"/secret.html", "HTTP/1.0 403 Forbidden\r\n" + html},
               {"/moved.html", "HTTP/1.0 301 Moved Permanently\r\nLocation: https://example.org/a/\r\n\r\n"},
               {"/manual.pdf", "HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4"},
               {"/data.xml", "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n\r\n<a/>"},
               {"/teapot.html", "HTTP/1.0 200 OK\r\nContent-Type: Application/XHTML+XML\r\n\r\n<p/>"},
               {"/nohead.html", ""}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.fetcher->setTimeLimit(300);
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));

    // The charset parameter is dropped from "text/xml; charset=utf-8", and the mixed-case XHTML
    // type is taken as a page, so /teapot.html reads "200 OK".
    QCOMPARE(crawl.explanations(), (QStringList{
                                       QStringLiteral("200 OK"),
                                       QStringLiteral("200 OK"),
                                       QStringLiteral("404 Not Found"),
                                       QStringLiteral("403 Forbidden"),
                                       QStringLiteral("Redirects to https://example.org/a/"),
                                       QStringLiteral("Not a page: application/pdf"),
                                       QStringLiteral("Not a page: text/xml"),
                                       QStringLiteral("200 OK"),
                                       QStringLiteral("Connection closed before any status line"),
                                       QStringLiteral("No answer within 25 seconds"),
                                   }));

    // Rows left out of the sitemap are greyed and say why; pages look as
    // before, and say what was fetched.
    const QColor grey = crawl.window.palette().color(QPalette::Disabled, QPalette::Text);
    // Rows 0, 1 and 7 are "/", /ok.html and /teapot.html, the only answers taken as pages.
    const QList<int> pages{0, 1, 7};
    for (int row = 0; row < crawl.table->rowCount(); ++row) {
        for (int column = 0; column < 4; ++column) {
            const QTableWidgetItem *cell = crawl.table->item(row, column);
            // A page's outcome also names its content type after a middle dot, and the XHTML type
            // is shown in lower case although the server sent it in mixed case.
            const QString outcome = pages.contains(row)
                ? crawl.explanations().at(row) + QStringLiteral(" \u00B7 ")
                    + (row == 7 ? QStringLiteral("application/xhtml+xml") : QStringLiteral("text/html"))
                : crawl.explanations().at(row);
            // The first column's tool tip is the cell's address, a line break, then the outcome;
            // the other three columns show only the outcome.
            QCOMPARE(cellToolTip(crawl.table->model()->index(row, column)),
                     column == 0 ? cell->text() + QLatin1Char('\n') + outcome : outcome);
            if (pages.contains(row))
                QVERIFY(!cell->data(Qt::ForegroundRole).isValid());
            else
                QCOMPARE(cell->data(Qt::ForegroundRole).value<QColor>(), grey);
        }
    }

    // The status line's tool tip sums the rows up.
    QCOMPARE(crawl.status->toolTip(),
             QStringLiteral("3 pages \u00B7 1 403 Forbidden \u00B7 1 404 Not Found \u00B7 1 connection closed before "
                            "any status line \u00B7 1 no answer within 25 seconds \u00B7 2 not a page \u00B7 1 redirect"));
}

void TestCrawlDriver::keepsOnlyStartRowForPageWithoutLinks()
{
    // A relative stylesheet, a fragment, a mailto link and another host: none of the four adds a
    // row.
    Site site({{"/", page({"style.css", "#top", "mailto:a@b.example", "http://other.example/"})}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.priority->setCurrentText(QStringLiteral("0.5"));
    crawl.frequency->setCurrentText(QStringLiteral("Daily"));
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(10000));
    QCOMPARE(crawl.rows(), QVector<TableRow>{row("http://127.0.0.1/", "0", "0.5", "Daily")});
    // Only "/" was asked for, so none of the four links was fetched either.
    QCOMPARE(site.visited().size(), 1);
}

void TestCrawlDriver::readsUnparsableCellsAsZero()
{
    Site site({{"/", page({"/a.html"})}, {"/a.html", page({"/b.html"})}, {"/b.html", page({})}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    // Once the start page is done, the user overwrites the next row's Depth and Priority.
    crawl.afterFirstPage([&] {
        crawl.table->item(1, 1)->setText(QStringLiteral("deep"));
        crawl.table->item(1, 2)->setText(QStringLiteral("high"));
    });
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    // /b.html, found on the edited row, gets depth 1 from the depth read as zero, and priority
    // 0.02 where an unedited row would have given 0.96.
    QCOMPARE(crawl.rows().value(2), row("http://127.0.0.1/b.html", "1", "0.02"));
}

void TestCrawlDriver::appliesFrequencyChangeToLaterRows()
{
    Site site({{"/", page({"/a.html"})}, {"/a.html", page({"/b.html"})}, {"/b.html", page({})}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    // /a.html was already added with "Weekly" when the start page was applied; only /b.html, added
    // afterwards, takes "Hourly".
    crawl.afterFirstPage([&] { crawl.frequency->setCurrentText(QStringLiteral("Hourly")); });
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    QCOMPARE(crawl.rows(), (QVector<TableRow>{row("http://127.0.0.1/", "0", "1"),
                                              row("http://127.0.0.1/a.html", "1", "0.98"),
                                              row("http://127.0.0.1/b.html", "2", "0.96", "Hourly")}));
}

void TestCrawlDriver::keepsTableWhenBegunAgain()
{
    QMap<QByteArray, QByteArray> pages{{"/", page({"/a.html"})}, {"/a.html", page({})}};
    Site site(pages);
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    const QVector<TableRow> first = crawl.rows();
    QCOMPARE(first.size(), 2);

    // Begin again without Reset: the start page is fetched again, every row
    // is walked again from row 1, and nothing is added twice.
    crawl.status->setText(QString());
    QTest::mouseClick(crawl.begin, Qt::LeftButton);
    QVERIFY(crawl.waitForCompletion(10000));
    QCOMPARE(crawl.rows(), first);
    // Each page was asked for exactly once more, in the same order.
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/a.html", "/", "/a.html"}));
}

void TestCrawlDriver::stopsAtTheLinkLimit()
{
    Site site({{"/", page({"/1.html", "/2.html", "/3.html", "/4.html"})},
               {"/1.html", page({"/5.html"})}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.fetcher->setTimeLimit(300);
    // With a limit of 3, the start page's first two links fill the table; /3.html, /4.html and
    // /1.html's /5.html are dropped.
    crawl.linkLimit->setCurrentText(QStringLiteral("3"));
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    QCOMPARE(crawl.rows(), (QVector<TableRow>{row("http://127.0.0.1/", "0", "1"),
                                              row("http://127.0.0.1/1.html", "1", "0.98"),
                                              row("http://127.0.0.1/2.html", "1", "0.98")}));
    // A full table takes no more rows, but each of its rows is fetched.
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/1.html", "/2.html"}));
    // /2.html has no entry in the map, so it is fetched but never answers.
    QCOMPARE(crawl.explanations(), (QStringList{QStringLiteral("200 OK"), QStringLiteral("200 OK"),
                                                QStringLiteral("No answer within 25 seconds")}));
}

void TestCrawlDriver::appliesLimitChangeFromNextRow()
{
    Site site({{"/", page({"/1.html", "/2.html"})},
               {"/1.html", page({"/3.html", "/4.html"})},
               {"/2.html", page({"/5.html"})}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.fetcher->setTimeLimit(300);
    crawl.afterFirstPage([&] { crawl.linkLimit->setCurrentText(QStringLiteral("4")); });
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    QCOMPARE(crawl.table->rowCount(), 4);
    QCOMPARE(crawl.rows().constLast().url, QStringLiteral("http://127.0.0.1/3.html"));
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/1.html", "/2.html", "/3.html"}));
}

void TestCrawlDriver::followsRedirectsThroughTable()
{
    // "other.html" resolves against /new/here.html to /new/other.html, which becomes the third
    // row; the other-host Location adds no row, so /final.html is never reached.
    Site site({{"/", redirect("302 Found", "/new/here.html")},
               {"/new/here.html", redirect("301 Moved Permanently", "other.html", {"/body.html"})},
               {"/new/other.html", redirect("307 Temporary Redirect", "http://other.example/?to=127.0.0.1",
                                            {"/final.html"})},
               {"/body.html", page({})},
               // An answer that is no redirect: its Location header is not a link.
               {"/final.html", redirect("200 OK", "/not-followed.html")}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    // A redirect's one link is its Location; the links of its body are not
    // followed (a browser never shows that body).
    QCOMPARE(crawl.rows(), (QVector<TableRow>{row("http://127.0.0.1/", "0", "1"),
                                              row("http://127.0.0.1/new/here.html", "1", "0.98"),
                                              row("http://127.0.0.1/new/other.html", "2", "0.96")}));
    QCOMPARE(crawl.explanations(),
             (QStringList{QStringLiteral("Redirects to http://127.0.0.1/new/here.html"),
                          QStringLiteral("Redirects to http://127.0.0.1/new/other.html"),
                          QStringLiteral("Redirects to http://other.example/?to=127.0.0.1")}));
}

void TestCrawlDriver::endsRedirectLoop()
{
    // /b.html's relative "a.html" resolves to /a.html, which is already a row, so the loop ends
    // after three fetches.
    Site site({{"/", redirect("301 Moved Permanently", "http://127.0.0.1/a.html")},
               {"/a.html", redirect("301 Moved Permanently", "/b.html")},
               {"/b.html", redirect("302 Found", "a.html")}});
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(10000));
    QCOMPARE(crawl.rows(), (QVector<TableRow>{row("http://127.0.0.1/", "0", "1"),
                                              row("http://127.0.0.1/a.html", "1", "0.98"),
                                              row("http://127.0.0.1/b.html", "2", "0.96")}));
    QCOMPARE(site.visited(), (QList<QByteArray>{"/", "/a.html", "/b.html"}));
}

namespace {

// A site whose start page links to eight pages. /1.html answers at once;
// the others are held, unanswered, until release() is called, after which
// each asked for again answers with a page without links.
class HeldSite
{
public:
    HeldSite()
    {
        m_server.setRouter([this](const QByteArray &request) {
            // An empty request is given an empty script and is not recorded in m_asked.
            if (request.isEmpty())
                return Script();
            const QByteArray path = requestedPath(request);
            if (path == "/robots.txt")
                return ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n");
            // Every request except an empty one and robots.txt is recorded, repeats included, so
            // the size counts fetches.
            m_asked.append(path);
            if (path == "/")
                return ScriptedServer::answer(page({"/1.html", "/2.html", "/3.html", "/4.html", "/5.html",
                                                    "/6.html", "/7.html", "/8.html"}));
            // Each page its own text: the same bytes would make them one page.
            if (path == "/1.html" || !m_holding)
                return ScriptedServer::answer(page({}) + "<p>" + path + "</p>");
            // No bytes and the connection kept open: the fetch stays pending until the crawler
            // gives it up.
            return ScriptedServer::answer(QByteArray(), ScriptedServer::End::KeepOpen);
        });
    }

    bool listen() { return m_server.listen(80); }
    void release() { m_holding = false; }
    QList<QByteArray> asked() const { return m_asked; }

private:
    ScriptedServer m_server;
    QList<QByteArray> m_asked;
    bool m_holding = true;
};

// The eight pages asked for once the start page and /1.html were applied:
// six fetches at once, /2.html to /7.html all held.
bool waitForHeldFetches(CrawlHarness &crawl, const HeldSite &site)
{
    // Eight requests are "/", /1.html and the six held pages, /2.html to /7.html; /8.html waits
    // for a free fetch.
    return crawl.waitUntil([&] { return site.asked().size() == 8; }, 10000);
}

} // namespace

void TestCrawlDriver::stopsAndGoesOnFromTheTable()
{
    HeldSite site;
    QVERIFY(site.listen());
    CrawlHarness crawl;
    crawl.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&crawl.window));
    crawl.beginCrawl(host);
    QVERIFY(waitForHeldFetches(crawl, site));
    // The start page's row plus one row for each of its eight links.
    QCOMPARE(crawl.table->rowCount(), 9);

    // Escape is Stop's shortcut while the crawl runs.
    QTest::keyClick(&crawl.window, Qt::Key_Escape);
    QVERIFY(crawl.waitUntilStopped(5000));
    // Only "/" and /1.html count as fetched; the six held fetches and /8.html are left with no
    // outcome.
    QCOMPARE(crawl.status->text(), QStringLiteral("Stopped: 2 pages fetched, 9 rows"));
    QCOMPARE(crawl.status->toolTip(), QStringLiteral("2 pages \u00B7 7 not fetched"));
    QCOMPARE(crawl.explanations(), (QStringList{QStringLiteral("200 OK"), QStringLiteral("200 OK"), QString(),
                                                QString(), QString(), QString(), QString(), QString(), QString()}));
    QVERIFY(crawl.begin->isEnabled());
    QVERIFY(crawl.host->isEnabled());
    QVERIFY(crawl.reset->isEnabled());

    // The held fetches were given up: nothing more is asked for, also once
    // the event loop has had time to start anything that was left.
    QTest::qWait(300);
    // Still eight: /8.html was never started, and no held page was asked for again.
    QCOMPARE(site.asked().size(), 8);
    QCOMPARE(crawl.table->rowCount(), 9);

    // Save writes the pages fetched so far.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sitemap.xml"));
    // Only the two fetched pages are written; the seven unfetched rows are among those left out.
    QCOMPARE(crawl.saveSitemap(path),
             QStringLiteral("2 addresses written, 7 left out (not fetched, failed, redirected or not a page)."));
    QCOMPARE(sitemapLocs(path), (QStringList{QStringLiteral("http://127.0.0.1/"), QStringLiteral("http://127.0.0.1/1.html")}));

    // Begin goes on from the table: the rows not yet fetched, and no other.
    site.release();
    QTest::mouseClick(crawl.begin, Qt::LeftButton);
    QVERIFY(crawl.waitForCompletion(10000));
    QList<QByteArray> askedAgain = site.asked().mid(8);
    // Sorted because the seven fetches run side by side and reach the server in any order.
    std::sort(askedAgain.begin(), askedAgain.end());
    QCOMPARE(askedAgain, (QList<QByteArray>{"/2.html", "/3.html", "/4.html", "/5.html", "/6.html", "/7.html",
                                            "/8.html"}));
    QCOMPARE(crawl.table->rowCount(), 9);
    QCOMPARE(crawl.explanations(), QStringList(9, QStringLiteral("200 OK")));
    QCOMPARE(crawl.status->toolTip(), QStringLiteral("9 pages"));
}

void TestCrawlDriver::closingTheWindowStopsTheCrawl_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("closed, then destroyed") << true;
    QTest::newRow("destroyed while crawling") << false;
}

void TestCrawlDriver::closingTheWindowStopsTheCrawl()
{
    QFETCH(bool, closeFirst);

    HeldSite site;
    QVERIFY(site.listen());
    // Held by a unique_ptr so the window can be destroyed partway through the test by reset().
    auto crawl = std::make_unique<CrawlHarness>();
    crawl->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&crawl->window));
    crawl->beginCrawl(host);
    QVERIFY(waitForHeldFetches(*crawl, site));

    if (closeFirst) {
        // close() returning true shows the window accepted the close; it stops the crawl with the
        // same status that Escape gives.
        QVERIFY(crawl->window.close());
        QVERIFY(!crawl->isCrawling());
        QCOMPARE(crawl->status->text(), QStringLiteral("Stopped: 2 pages fetched, 9 rows"));
    }
    // The window goes with six fetches held open by the server; whatever
    // the server does next reaches no part of it (the sanitizer run checks).
    crawl.reset();
    site.release();
    QTest::qWait(300);
    // Nothing from the destroyed crawl asked for a page after the release.
    QCOMPARE(site.asked().size(), 8);
}

QTEST_MAIN(TestCrawlDriver)
#include "tst_crawldriver.moc"
