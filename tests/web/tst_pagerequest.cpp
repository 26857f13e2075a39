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
    void removeEveryIsOnePass_data();
    void removeEveryIsOnePass();
};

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
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("secure");

    // The worked cases.
    QTest::newRow("scheme, www and path") << "http://www.h/a/b" << "www.h" << "/a/b" << false;
    QTest::newRow("scheme and path") << "http://h/a/b" << "h" << "/a/b" << false;
    QTest::newRow("first page form") << "h/" << "h" << "/" << false;
    QTest::newRow("www root") << "http://www.h/" << "www.h" << "/" << false;
    QTest::newRow("www without slash") << "http://www.h" << "www.h" << "/" << false;
    QTest::newRow("bare scheme and host") << "http://h" << "h" << "/" << false;
    QTest::newRow("empty") << "" << "" << "/" << false;

    // The odd results of the crude split, kept on purpose.
    QTest::newRow("www inside the path") << "http://h/www.x/" << "h" << "/x/" << false;
    QTest::newRow("http inside the path") << "http://h/go?u=http://www.g/" << "h" << "/go?u=g/" << false;
    QTest::newRow("host inside the path") << "http://h/h/x" << "h" << "//x" << false;
    QTest::newRow("www host inside the path") << "http://www.h/h/x" << "www.h" << "/h/x" << false;
    QTest::newRow("scheme in capitals") << "HTTP://h/a" << "HTTP:" << "//h/a" << false;
    QTest::newRow("port stays in host") << "http://h:8080/a" << "h:8080" << "/a" << false;
    QTest::newRow("query ends nothing") << "http://h?q=1" << "h?q=1" << "/" << false;
    QTest::newRow("www host and double slash") << "http://www.h//a" << "www.h" << "/a" << false;

    // https splits like http and is remembered.
    QTest::newRow("https with www") << "https://www.h/a/b" << "www.h" << "/a/b" << true;
    QTest::newRow("https") << "https://h/a" << "h" << "/a" << true;
    QTest::newRow("https root") << "https://h" << "h" << "/" << true;
    QTest::newRow("https in capitals is not https") << "HTTPS://h/a" << "HTTPS:" << "//h/a" << false;
}

void TestPageRequest::splitsAddress()
{
    QFETCH(QString, given);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(bool, secure);

    PageRequest request;
    request.setUrl(given, 0, QString());
    QCOMPARE(request.host(), host);
    QCOMPARE(request.path(), path);
    QCOMPARE(request.isSecure(), secure);
    QCOMPARE(request.url(), given);
}

void TestPageRequest::keepsGivenTextTagAndReferrer()
{
    PageRequest request;
    request.setUrl(QStringLiteral("http://www.h/a"), 7, QStringLiteral("http://r.example/"));
    QCOMPARE(request.tag(), 7);
    QCOMPARE(request.referrer(), QStringLiteral("http://r.example/"));

    request.setUrl(QStringLiteral("https://h/"), 0, QString());
    QCOMPARE(request.url(), QStringLiteral("https://h/"));
    QCOMPARE(request.tag(), 0);
    QVERIFY(request.referrer().isEmpty());

    request.setUrl(QStringLiteral("http://h/"), 0, QString());
    QVERIFY(!request.isSecure());
}

void TestPageRequest::removeEveryIsOnePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("result");

    QTest::newRow("joined text is not searched again") << "wwwww.." << "www." << "ww.";
    QTest::newRow("non-overlapping, left to right") << "aaa" << "aa" << "a";
    QTest::newRow("empty needle changes nothing") << "abc" << "" << "abc";
    QTest::newRow("every occurrence") << "xhttp://yhttp://" << "http://" << "xy";
}

void TestPageRequest::removeEveryIsOnePass()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QString, result);
    QCOMPARE(removeEvery(text, needle), result);
}

QTEST_GUILESS_MAIN(TestPageRequest)
#include "tst_pagerequest.moc"
