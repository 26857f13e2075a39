// Crawls of a site served over TLS by a real nginx on 127.0.0.1 port 443,
// with plain http on port 80 sending everything there, inside the test's
// own network namespace.

#include "support/certificates.h"
#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every generated site is built around this address, and nginx serves it on ports 80 and 443.
const QString host = QStringLiteral("127.0.0.1");
}

class TestHttpsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void followsRedirectToHttps_data();
    void followsRedirectToHttps();

private:
    // Made once in initTestCase; nginx's 443 server uses its valid certificate and key.
    TestCertificates m_certificates;
};

void TestHttpsEndToEnd::initTestCase()
{
    // Fails early when Qt has no TLS backend, before any certificate is made.
    QVERIFY(QSslSocket::supportsSsl());
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_certificates.trustCa();
}

void TestHttpsEndToEnd::init()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

void TestHttpsEndToEnd::followsRedirectToHttps_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("startAddress");
    QTest::addColumn<QString>("startRow");

    // A bare host starts the crawl at http, which port 80 answers with a redirect to https.
    QTest::newRow("typed host: http start page redirects")
        << "127.0.0.1" << "http://127.0.0.1/" << "http://127.0.0.1/";
    // The upper-case scheme and the path are expected to give the https root as the start.
    QTest::newRow("typed https address") << "HTTPS://127.0.0.1/any/page" << "https://127.0.0.1/"
                                         << "https://127.0.0.1/";
}

void TestHttpsEndToEnd::followsRedirectToHttps()
{
    QFETCH(QString, typed);
    QFETCH(QString, startAddress);
    QFETCH(QString, startRow);

    QTemporaryDir secureRoot;
    QTemporaryDir plainRoot;
    GeneratedSite site = GeneratedSite::generate(secureRoot.path(), 200, host, 5, QStringLiteral("https"),
                                                 GeneratedSite::Links::RelativeOnly);
    // Recorded in the site so that its expected crawl includes the redirect that nginx's port 80
    // server answers with.
    site.addRedirect(QStringLiteral("http://127.0.0.1/"), QStringLiteral("https://127.0.0.1/"));

    NginxServer nginx;
    // The plain server serves nothing from its root; it answers every path with a 301 to the same
    // path on https.
    const QString problem = nginx.start(
        {{plainRoot.path(), 80, {}, {}, QStringLiteral("    location / { return 301 https://127.0.0.1$request_uri; }\n")},
         {secureRoot.path(), 443, m_certificates.valid().certificateFile, m_certificates.valid().keyFile,
          GeneratedSite::serverConfig()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    // Monthly is also what expectedCrawl is given below, so the two tables agree on this column.
    crawl.frequency->setCurrentText(QStringLiteral("Monthly"));
    crawl.beginCrawl(typed);
    // The host field shows only the host, whatever form the address was typed in.
    QCOMPARE(crawl.host->text(), host);
    QVERIFY(crawl.waitForCompletion(60000));

    const QVector<TableRow> expected = site.expectedCrawl(100, QStringLiteral("Monthly"), 5000, startAddress, startRow);
    QVERIFY(expected.size() > 200);
    const QVector<TableRow> actual = crawl.rows();
    // Sizes are compared first, so the loop below points at the first row that differs.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(actual.at(i), expected.at(i));
}

// QTEST_MAIN rather than the GUI-less form, because CrawlHarness drives widgets.
QTEST_MAIN(TestHttpsEndToEnd)
#include "tst_https_e2e.moc"
