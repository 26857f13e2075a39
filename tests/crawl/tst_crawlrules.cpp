/*
 * Checks the rules a crawl starts from and steps by. normaliseTypedHost turns typed text into a
 * host key, a start address and a secure flag, or into a problem text. childPriority and
 * childDepth derive a child row's values from its parent row's text. Each check but one is
 * data-driven: a _data function declares columns and named rows, and the test of the same name
 * fetches each row in turn. The exception, beginFetchesStartAddress, goes through CrawlHarness to
 * see where a real crawl's first fetch is aimed and what the window locks while it runs.
 */
#include "crawl/crawlrules.h"
#include "support/crawlharness.h"
#include "web/cwebsocket.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestCrawlRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalisesTypedHost_data();
    void normalisesTypedHost();
    void beginFetchesStartAddress_data();
    void beginFetchesStartAddress();
    void stepsPriorityDown_data();
    void stepsPriorityDown();
    void priorityReachesFloorAtLevelFortyNine();
    void stepsDepthDown_data();
    void stepsDepthDown();
};

void TestCrawlRules::normalisesTypedHost_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("startAddress");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("problem");

    // A null QString, used as the expected problem for every accepted row.
    const QString none;
    QTest::newRow("bare host") << "h.example" << "h.example" << "http://h.example/" << false << none;
    QTest::newRow("blanks around") << "  h.example \t" << "h.example" << "http://h.example/" << false << none;
    QTest::newRow("scheme, www and path")
        << "http://www.h.example/a/b.html" << "h.example" << "http://www.h.example/" << false << none;
    QTest::newRow("https") << "https://h.example" << "h.example" << "https://h.example/" << true << none;
    QTest::newRow("capitals, www and path")
        << "HTTPS://WWW.H.Example/x" << "h.example" << "https://www.h.example/" << true << none;
    QTest::newRow("scheme in mixed case") << "Http://h.example/a" << "h.example" << "http://h.example/" << false << none;
    QTest::newRow("host in capitals") << "DOCS.EXAMPLE" << "docs.example" << "http://docs.example/" << false << none;
    QTest::newRow("www typed is fetched")
        << "www.h.example" << "h.example" << "http://www.h.example/" << false << none;
    QTest::newRow("www in the middle stays")
        << "shop.www.h.example" << "shop.www.h.example" << "http://shop.www.h.example/" << false << none;
    // An explicit port stays part of both the host key and the start address.
    QTest::newRow("port") << "h.example:8080" << "h.example:8080" << "http://h.example:8080/" << false << none;
    QTest::newRow("www and port")
        << "http://www.h.example:8080/x" << "h.example:8080" << "http://www.h.example:8080/" << false << none;
    QTest::newRow("query ends the host") << "h.example?x=1" << "h.example" << "http://h.example/" << false << none;
    QTest::newRow("IP address") << "127.0.0.1" << "127.0.0.1" << "http://127.0.0.1/" << false << none;
    // A non-ASCII label comes out in its IDNA ASCII form, and capitals fold first, so both rows
    // give the same key.
    QTest::newRow("IDNA") << QStringLiteral("b\u00FCcher.example") << "xn--bcher-kva.example"
                          << "http://xn--bcher-kva.example/" << false << none;
    QTest::newRow("IDNA in capitals") << QStringLiteral("B\u00DCCHER.example") << "xn--bcher-kva.example"
                                      << "http://xn--bcher-kva.example/" << false << none;

    // Empty or blank text gets its own message. Any other refused text is quoted back exactly as
    // typed.
    QTest::newRow("empty") << "" << "" << "" << false << "Type a host name first";
    QTest::newRow("blanks only") << "   " << "" << "" << false << "Type a host name first";
    QTest::newRow("only a path") << "/a/b" << "" << "" << false << "\"/a/b\" is not a host name";
    QTest::newRow("only a slash") << "/" << "" << "" << false << "\"/\" is not a host name";
    QTest::newRow("scheme alone") << "http://" << "" << "" << false << "\"http://\" is not a host name";
    QTest::newRow("blank inside") << "h example.org" << "" << "" << false
                                  << "\"h example.org\" is not a host name";
    QTest::newRow("angle bracket") << "h<x>.org" << "" << "" << false << "\"h<x>.org\" is not a host name";
    // User information, a port that is not a number, and a port above 65535 are each refused
    // rather than cut off.
    QTest::newRow("user information") << "u@h.org" << "" << "" << false << "\"u@h.org\" is not a host name";
    QTest::newRow("port not a number") << "h.org:http" << "" << "" << false << "\"h.org:http\" is not a host name";
    QTest::newRow("port too large") << "h.org:70000" << "" << "" << false << "\"h.org:70000\" is not a host name";
}

// A refused row expects an empty host and start address. Its secure flag is left unspecified, so
// it is compared only when the text was accepted.
void TestCrawlRules::normalisesTypedHost()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(QString, startAddress);
    QFETCH(bool, secure);
    QFETCH(QString, problem);

    const StartHost start = normaliseTypedHost(typed);
    QCOMPARE(start.problem, problem);
    QCOMPARE(start.host, host);
    QCOMPARE(start.startAddress, startAddress);
    if (problem.isEmpty())
        QCOMPARE(start.secure, secure);
}

void TestCrawlRules::beginFetchesStartAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fetchHost");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<int>("port");

    QTest::newRow("https://H") << "https://127.0.0.1" << "127.0.0.1" << "127.0.0.1" << true << 443;
    QTest::newRow("HTTPS://WWW.H/x") << "HTTPS://WWW.127.0.0.1/x" << "127.0.0.1" << "www.127.0.0.1" << true << 443;
    QTest::newRow("Http://H/a") << "Http://127.0.0.1/a" << "127.0.0.1" << "127.0.0.1" << false << 80;
    QTest::newRow("http://H") << "http://127.0.0.1" << "127.0.0.1" << "127.0.0.1" << false << 80;
    QTest::newRow("http://www.H/path") << "http://www.127.0.0.1/a/b" << "127.0.0.1" << "www.127.0.0.1" << false << 80;
    QTest::newRow("H:8080") << "127.0.0.1:8080" << "127.0.0.1:8080" << "127.0.0.1" << false << 8080;
}

void TestCrawlRules::beginFetchesStartAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, fetchHost);
    QFETCH(bool, secure);
    QFETCH(int, port);

    // The window goes before its first fetch leaves the event loop. That
    // fetch asks the start page's server for its robots.txt.
    CrawlHarness crawl;
    crawl.beginCrawl(typed);
    QCOMPARE(crawl.host->text(), field);
    QCOMPARE(crawl.fetcher->host(), fetchHost);
    // The first request of a crawl is robots.txt on the start address, not the start page.
    QCOMPARE(crawl.fetcher->path(), QStringLiteral("/robots.txt"));
    QCOMPARE(crawl.fetcher->isSecure(), secure);
    QCOMPARE(crawl.fetcher->port(), port);
    QVERIFY(crawl.isCrawling());
    // While crawling, the host field and the reset button are disabled, so the start cannot be
    // changed under the running crawl.
    QVERIFY(!crawl.host->isEnabled());
    QVERIFY(!crawl.reset->isEnabled());
}

// Each level subtracts 0.02, with a floor of 0.02. For example, 0.03 minus 0.02 is 0.01, which
// floors to 0.02, and 0.021 also floors. Any text that is not a finite number, including empty,
// nan and inf, yields the floor.
void TestCrawlRules::stepsPriorityDown_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");

    QTest::newRow("1") << "1" << "0.98";
    QTest::newRow("0.98") << "0.98" << "0.96";
    QTest::newRow("0.52") << "0.52" << "0.5";
    QTest::newRow("0.12") << "0.12" << "0.1";
    QTest::newRow("0.04") << "0.04" << "0.02";
    QTest::newRow("0.03 floors") << "0.03" << "0.02";
    QTest::newRow("0.02 stays") << "0.02" << "0.02";
    QTest::newRow("0.021") << "0.021" << "0.02";
    QTest::newRow("unparsable") << "high" << "0.02";
    QTest::newRow("empty") << "" << "0.02";
    QTest::newRow("not a number") << "nan" << "0.02";
    QTest::newRow("infinite") << "inf" << "0.02";
}

void TestCrawlRules::stepsPriorityDown()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QCOMPARE(childPriority(parent), child);
}

// Level n gives 1 minus 0.02n: level 1 is 0.98, level 49 is 0.02, and level 50 would reach 0, so
// it holds at 0.02 through level 60.
void TestCrawlRules::priorityReachesFloorAtLevelFortyNine()
{
    // Each level from the text of the one above: no rounding error builds up.
    QString priority = QStringLiteral("1");
    for (int level = 1; level <= 60; ++level) {
        priority = childPriority(priority);
        const int hundredths = qMax(2, 100 - 2 * level);
        QCOMPARE(qRound(priority.toDouble() * 100), hundredths);
        // At most four characters, such as "0.98", so the text never carries a long binary tail
        // like 0.979999.
        QVERIFY2(priority.size() <= 4, qPrintable(priority));
    }
    QCOMPARE(priority, QStringLiteral("0.02"));
    // The floor the rules reach is also the last value offered among the priority choices.
    QCOMPARE(priorityChoices().constLast(), QStringLiteral("0.02"));
}

// A child's depth is the parent's plus one. Text that is not a whole number, including a fraction
// or empty text, restarts at 1. 2147483647 steps to 2147483648 rather than wrapping negative.
void TestCrawlRules::stepsDepthDown_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");

    QTest::newRow("start row") << "0" << "1";
    QTest::newRow("deep") << "41" << "42";
    QTest::newRow("unparsable") << "deep" << "1";
    QTest::newRow("empty") << "" << "1";
    QTest::newRow("fraction") << "2.5" << "1";
    QTest::newRow("largest int") << "2147483647" << "2147483648";
}

void TestCrawlRules::stepsDepthDown()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QCOMPARE(childDepth(parent), child);
}

// QTEST_MAIN rather than the guiless form, since the harness builds a window with line edits and
// buttons.
QTEST_MAIN(TestCrawlRules)
#include "tst_crawlrules.moc"
