/*
 * Checks with Qt Test how PageRequest splits a page address into host, path, scheme flag, bare
 * host name and port. The table-driven test runs each row of splitsAddress_data through setUrl and
 * compares every accessor, url() included, against the row. Two other tests check the state of a
 * fresh request, and that each setUrl replaces the tag and referrer given before it.
 */
#include "web/pagerequest.h"

#include <QTest>

class TestPageRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsEmptyWithDefaultReferrer();
    void splitsAddress_data();
    void splitsAddress();
    void keepsGivenTextTagAndReferrer();
};

// A default-built request has no address, tag 0 and plain HTTP, yet a non-empty referrer. Only the
// referrer's shape is checked, not its exact text.
void TestPageRequest::startsEmptyWithDefaultReferrer()
{
    const PageRequest request;
    QVERIFY(request.url().isEmpty());
    QVERIFY(request.host().isEmpty());
    QVERIFY(request.path().isEmpty());
    QCOMPARE(request.tag(), 0);
    QVERIFY(!request.isSecure());

    // A search results page with the four query keys, on a reserved host.
    const QString referrer = request.referrer();
    QVERIFY(referrer.startsWith(QLatin1String("http://")));
    QVERIFY(referrer.contains(QLatin1String(".example/")));
    for (const char *key : {"?q=", "&x=", "&y=", "&form="})
        QVERIFY2(referrer.contains(QLatin1String(key)), key);
}

void TestPageRequest::splitsAddress_data()
{
    // Each row holds the text passed to setUrl, then what is expected back. host is the authority
    // as written, user information and port included; hostName is the bare name; port is the
    // number used for the fetch.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<int>("port");

    QTest::newRow("scheme, www and path") << "http://www.h/a/b" << "www.h" << "/a/b" << false << "www.h" << 80;
    QTest::newRow("scheme and path") << "http://h/a/b" << "h" << "/a/b" << false << "h" << 80;
    QTest::newRow("start address") << "http://h/" << "h" << "/" << false << "h" << 80;
    QTest::newRow("no path") << "http://h" << "h" << "/" << false << "h" << 80;
    QTest::newRow("no scheme") << "h/a" << "h" << "/a" << false << "h" << 80;
    // Empty text still yields path "/" and port 80, the plain-HTTP default.
    QTest::newRow("empty") << "" << "" << "/" << false << "" << 80;

    // Nothing is taken out of the path: the page fetched is the page named.
    QTest::newRow("www in the path") << "http://h/www.html" << "h" << "/www.html" << false << "h" << 80;
    QTest::newRow("www folder") << "http://h/www.x/" << "h" << "/www.x/" << false << "h" << 80;
    QTest::newRow("host text in the path") << "http://h/h-guide.html" << "h" << "/h-guide.html" << false << "h" << 80;
    QTest::newRow("host folder") << "http://h/h/x" << "h" << "/h/x" << false << "h" << 80;
    QTest::newRow("scheme in the query") << "http://h/go?u=http://www.g/" << "h" << "/go?u=http://www.g/" << false
                                         << "h" << 80;
    QTest::newRow("double slash kept") << "http://www.h//a" << "www.h" << "//a" << false << "www.h" << 80;

    // The query belongs to the path; a fragment is never sent.
    QTest::newRow("query") << "http://h/a?x=1&y=2" << "h" << "/a?x=1&y=2" << false << "h" << 80;
    QTest::newRow("query without path") << "http://h?q=1" << "h" << "/?q=1" << false << "h" << 80;
    QTest::newRow("fragment") << "http://h/a#top" << "h" << "/a" << false << "h" << 80;

    // The port in the authority is the port fetched.
    QTest::newRow("port") << "http://h:8080/a" << "h:8080" << "/a" << false << "h" << 8080;
    QTest::newRow("https port") << "https://h:8443/" << "h:8443" << "/" << true << "h" << 8443;
    // An empty port after the colon falls back to the scheme's 80. Text that is no port, "x", or a
    // number past 65535, "65536", gives port 0 instead.
    QTest::newRow("empty port") << "http://h:/a" << "h:" << "/a" << false << "h" << 80;
    QTest::newRow("no port number") << "http://h:x/a" << "h:x" << "/a" << false << "h" << 0;
    QTest::newRow("port too large") << "http://h:65536/" << "h:65536" << "/" << false << "h" << 0;
    // hostName drops user information and an IPv6 literal's brackets; host keeps them as written.
    QTest::newRow("user information") << "http://u:p@h/a" << "u:p@h" << "/a" << false << "h" << 80;
    QTest::newRow("IPv6 literal") << "http://[::1]:81/a" << "[::1]:81" << "/a" << false << "::1" << 81;

    // https splits like http, on port 443; the scheme is matched case-blind.
    QTest::newRow("https with www") << "https://www.h/a/b" << "www.h" << "/a/b" << true << "www.h" << 443;
    QTest::newRow("https") << "https://h/a" << "h" << "/a" << true << "h" << 443;
    QTest::newRow("https root") << "https://h" << "h" << "/" << true << "h" << 443;
    // The scheme is recognised in capitals too, and still sets the secure flag and port 443.
    QTest::newRow("scheme in capitals") << "HTTPS://h/a" << "h" << "/a" << true << "h" << 443;
}

void TestPageRequest::splitsAddress()
{
    QFETCH(QString, given);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(bool, secure);
    QFETCH(QString, hostName);
    QFETCH(int, port);

    PageRequest request;
    request.setUrl(given, 0, QString());
    QCOMPARE(request.host(), host);
    QCOMPARE(request.path(), path);
    QCOMPARE(request.isSecure(), secure);
    QCOMPARE(request.hostName(), hostName);
    QCOMPARE(request.port(), port);
    QCOMPARE(request.url(), given);
}

void TestPageRequest::keepsGivenTextTagAndReferrer()
{
    PageRequest request;
    request.setUrl(QStringLiteral("http://www.h/a"), 7, QStringLiteral("http://r.example/"));
    QCOMPARE(request.tag(), 7);
    QCOMPARE(request.referrer(), QStringLiteral("http://r.example/"));

    // The second setUrl replaces tag and referrer rather than keeping the first call's. An empty
    // referrer passed here stays empty; it does not become the default seen at construction.
    request.setUrl(QStringLiteral("https://h/"), 0, QString());
    QCOMPARE(request.url(), QStringLiteral("https://h/"));
    QCOMPARE(request.tag(), 0);
    QVERIFY(request.referrer().isEmpty());

    // Going back to an http address clears the secure flag the https address set.
    request.setUrl(QStringLiteral("http://h/"), 0, QString());
    QVERIFY(!request.isSecure());
}

QTEST_GUILESS_MAIN(TestPageRequest)
#include "tst_pagerequest.moc"
