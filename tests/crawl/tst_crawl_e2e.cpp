// Whole crawls by the real window against a real nginx on 127.0.0.1 port 80,
// inside the test's own network namespace.

#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString host = QStringLiteral("127.0.0.1");

// Returns an empty string when both tables match, otherwise a message for the first row that
// differs or, when every shared row matches, the two row counts. Each toString result is a new
// char array that QScopedArrayPointer frees once it has been copied into the message.
QString compareTables(const QVector<TableRow> &actual, const QVector<TableRow> &expected)
{
    // Only the rows both tables have are compared here, so a missing or extra row at the end is
    // reported by the count check below, and a row shifted by one shows as the first mismatch.
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) {
        if (!(actual.at(i) == expected.at(i)))
            return QStringLiteral("row %1 is %2, expected %3")
                .arg(i)
                .arg(QString::fromLatin1(QScopedArrayPointer<char>(toString(actual.at(i))).data()),
                     QString::fromLatin1(QScopedArrayPointer<char>(toString(expected.at(i))).data()));
    }
    // For example, 119 matching rows against 120 expected give "119 rows, expected 120".
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows, expected %2").arg(actual.size()).arg(expected.size());
    return QString();
}
}

class TestCrawlEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void crawlsWholeSiteBreadthFirst_data();
    void crawlsWholeSiteBreadthFirst();
    void completesEmptyWhenNothingListens();
    void keepsStartRowForSiteWithoutLinks();
    void stopsAtLinkLimit();

private:
    QTemporaryDir m_root;
};

void TestCrawlEndToEnd::init()
{
    // QtTest calls init before each test function, so both requirements are checked ahead of every
    // test, before any server is started.
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

void TestCrawlEndToEnd::crawlsWholeSiteBreadthFirst_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("priority");
    // hundredths is the chosen priority as a whole number of hundredths, "1" giving 100 and "0.5"
    // giving 50, and is passed to expectedCrawl with the frequency.
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("frequency");

    QTest::newRow("300 pages") << 300 << 7u << "127.0.0.1" << "1" << 100 << "Weekly";
    // The second row types a full address, with an upper-case scheme, to a page inside the site,
    // and is still expected to give the crawl of the same generated site.
    QTest::newRow("typed address, other choices") << 250 << 11u << "HTTP://127.0.0.1/d1/p1.html"
                                                  << "0.5" << 50 << "Daily";
}

void TestCrawlEndToEnd::crawlsWholeSiteBreadthFirst()
{
    QFETCH(int, pages);
    QFETCH(quint32, seed);
    QFETCH(QString, typed);
    QFETCH(QString, priority);
    QFETCH(int, hundredths);
    QFETCH(QString, frequency);

    QTemporaryDir root;
    const GeneratedSite site = GeneratedSite::generate(root.path(), pages, host, seed);
    NginxServer nginx;
    // start returns an empty string on success and a message otherwise, which QVERIFY2 prints.
    const QString problem = nginx.start({{root.path(), 80, {}, {}, GeneratedSite::serverConfig()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.priority->setCurrentText(priority);
    crawl.frequency->setCurrentText(frequency);
    crawl.beginCrawl(typed);
    QVERIFY(crawl.waitForCompletion(120000));

    // The third argument is the link limit, passed here as 5000, well above 300 or 250 pages, so
    // it does not cut the expected table; stopsAtLinkLimit passes 120 in the same place.
    const QVector<TableRow> expected = site.expectedCrawl(hundredths, frequency, 5000);
    QVERIFY(expected.size() > pages); // the 404 pages and "/" are rows too
    const QString difference = compareTables(crawl.rows(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Both fields are enabled again only once the crawl has finished.
    QVERIFY(crawl.host->isEnabled());
    QVERIFY(crawl.reset->isEnabled());
}

void TestCrawlEndToEnd::completesEmptyWhenNothingListens()
{
    CrawlHarness crawl;
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitUntilStopped(30000));
    // Nothing listens on port 80 in the namespace, and robots.txt is asked for first, so the
    // refusal is reported for it and no row is ever added.
    QCOMPARE(crawl.status->text(), QStringLiteral("Could not fetch http://127.0.0.1/robots.txt: Connection refused"));
    QCOMPARE(crawl.table->rowCount(), 0);
}

void TestCrawlEndToEnd::keepsStartRowForSiteWithoutLinks()
{
    QTemporaryDir root;
    const GeneratedSite site = GeneratedSite::withoutLinks(root.path(), host);
    NginxServer nginx;
    // Unlike the generated sites, this server is started with no extra configuration.
    const QString problem = nginx.start({{root.path(), 80, {}, {}, {}}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(30000));
    QCOMPARE(crawl.rows(), site.expectedCrawl(100, QStringLiteral("Weekly"), 5000));
    QCOMPARE(crawl.table->rowCount(), 1);
}

void TestCrawlEndToEnd::stopsAtLinkLimit()
{
    QTemporaryDir root;
    const GeneratedSite site = GeneratedSite::generate(root.path(), 400, host, 3);
    NginxServer nginx;
    const QString problem = nginx.start({{root.path(), 80, {}, {}, GeneratedSite::serverConfig()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    // The limit is chosen through the combo box's text, as a user would choose it.
    crawl.linkLimit->setCurrentText(QStringLiteral("120"));
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(60000));
    const QVector<TableRow> expected = site.expectedCrawl(100, QStringLiteral("Weekly"), 120);
    // The expected crawl is cut to exactly 120 rows, so the comparison checks both where the crawl
    // stopped and which rows it kept, in order.
    QCOMPARE(expected.size(), 120);
    const QString difference = compareTables(crawl.rows(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// QTEST_MAIN, not the GUI-less variant, because the harness builds the real window.
QTEST_MAIN(TestCrawlEndToEnd)
#include "tst_crawl_e2e.moc"
