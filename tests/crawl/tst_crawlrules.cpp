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
    QTest::addColumn<bool>("secure");

    QTest::newRow("bare host") << "h.example" << "h.example" << false;
    QTest::newRow("scheme, www and path") << "http://www.h.example/a/b.html" << "h.example" << false;
    QTest::newRow("https") << "https://h.example" << "h.example" << true;
    QTest::newRow("capitals, www and path") << "HTTPS://WWW.h.example/x" << "h.example" << true;
    QTest::newRow("scheme in mixed case") << "Http://h.example/a" << "h.example" << false;
    QTest::newRow("plain scheme") << "http://h.example" << "h.example" << false;
    QTest::newRow("www only") << "www.h.example" << "h.example" << false;
    QTest::newRow("www in the middle") << "shop.www.h.example" << "shop.h.example" << false;
    QTest::newRow("www in capitals in the middle stays") << "shop.WWW.h.example" << "shop.WWW.h.example" << false;
    QTest::newRow("http inside after the scheme") << "http://h.examplehttp://x/y" << "h.examplex" << false;
    QTest::newRow("no slash stays whole") << "h.example:8080" << "h.example:8080" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("only a path") << "/a/b" << "" << false;
}

void TestCrawlRules::normalisesTypedHost()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(bool, secure);

    const StartHost start = normaliseTypedHost(typed);
    QCOMPARE(start.host, host);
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
    QTest::newRow("HTTPS://WWW.H/x") << "HTTPS://WWW.127.0.0.1/x" << "127.0.0.1" << "127.0.0.1" << true << 443;
    QTest::newRow("Http://H/a") << "Http://127.0.0.1/a" << "127.0.0.1" << "127.0.0.1" << false << 80;
    QTest::newRow("http://H") << "http://127.0.0.1" << "127.0.0.1" << "127.0.0.1" << false << 80;
    QTest::newRow("http://www.H/path") << "http://www.127.0.0.1/a/b" << "127.0.0.1" << "127.0.0.1" << false << 80;
    QTest::newRow("empty") << "" << "" << "" << false << 80;
}

void TestCrawlRules::beginFetchesStartAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, fetchHost);
    QFETCH(bool, secure);
    QFETCH(int, port);

    // The window goes before its first fetch leaves the event loop.
    CrawlHarness crawl;
    crawl.beginCrawl(typed);
    QCOMPARE(crawl.host->text(), field);
    QCOMPARE(crawl.fetcher->host(), fetchHost);
    QCOMPARE(crawl.fetcher->path(), QStringLiteral("/"));
    QCOMPARE(crawl.fetcher->isSecure(), secure);
    QCOMPARE(crawl.fetcher->port(), port);
    QVERIFY(!crawl.begin->isEnabled());
    QVERIFY(!crawl.host->isEnabled());
    QVERIFY(!crawl.reset->isEnabled());
}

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

void TestCrawlRules::priorityReachesFloorAtLevelFortyNine()
{
    // Each level from the text of the one above: no rounding error builds up.
    QString priority = QStringLiteral("1");
    for (int level = 1; level <= 60; ++level) {
        priority = childPriority(priority);
        const int hundredths = qMax(2, 100 - 2 * level);
        QCOMPARE(qRound(priority.toDouble() * 100), hundredths);
        QVERIFY2(priority.size() <= 4, qPrintable(priority));
    }
    QCOMPARE(priority, QStringLiteral("0.02"));
    QCOMPARE(priorityChoices().constLast(), QStringLiteral("0.02"));
}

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

QTEST_MAIN(TestCrawlRules)
#include "tst_crawlrules.moc"
