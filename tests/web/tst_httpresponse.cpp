// The head of an answer as the fetcher delivers it: the status line, the
// header lines the crawl reads, and the code read alone from the status
// line, which must agree with the whole reading.

#include "web/httpresponse.h"

#include <QTest>

class TestHttpResponse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheHead_data();
    void readsTheHead();
};

void TestHttpResponse::readsTheHead_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hasStatusLine");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<qsizetype>("bodyOffset");

    // The body starts just after the empty line, at the index of "<p>".
    const QByteArray page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>";
    QTest::newRow("HTTP/1.1 page") << page << true << 200 << "OK" << "text/html" << page.indexOf("<p>");
    const QByteArray h2 = "HTTP/2 304\r\nETag: \"x\"\r\n\r\n";
    // With no reason phrase, the standard phrase for the code is filled in. A missing Content-Type
    // stays a null string, and a head with nothing after it puts the body offset at its end.
    QTest::newRow("HTTP/2, no reason phrase") << h2 << true << 304 << "Not Modified" << QString() << h2.size();
    // Bare LF line ends are accepted, header names match in any case, and blanks around a header
    // value are trimmed.
    const QByteArray lf = "HTTP/1.0 503 Busy\nRetry-After: 5\ncontent-type:  text/plain \n\nwait";
    QTest::newRow("LF alone, header names in any case")
        << lf << true << 503 << "Busy" << "text/plain" << lf.indexOf("wait");
    // 000 has three digits, so it is accepted as status 0. The offset, 21, is the whole length: 8
    // + 1 + 3 + 1 + 4 + 2 + 2.
    QTest::newRow("code 000") << QByteArray("HTTP/1.1 000 Zero\r\n\r\n") << true << 0 << "Zero" << QString()
                              << qsizetype(21);
    // With no line end, all 12 bytes are head, and the reason comes from the code.
    QTest::newRow("no line end") << QByteArray("HTTP/1.1 404") << true << 404 << "Not Found" << QString()
                                 << qsizetype(12);
    // The code must be exactly three digits. Every rejected head reads as status 0 with an empty
    // reason and content type and a body offset of 0.
    QTest::newRow("two-digit code") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << 0 << QString()
                                    << QString() << qsizetype(0);
    QTest::newRow("four-digit code") << QByteArray("HTTP/1.1 2000 OK\r\n\r\n") << false << 0 << QString()
                                     << QString() << qsizetype(0);
    QTest::newRow("letters in the code") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << false << 0 << QString()
                                         << QString() << qsizetype(0);
    QTest::newRow("not HTTP") << QByteArray("ICY 200 OK\r\n\r\n") << false << 0 << QString() << QString()
                              << qsizetype(0);
    // The status line must start at the first byte.
    QTest::newRow("status line later") << QByteArray("\r\nHTTP/1.1 200 OK\r\n\r\n") << false << 0 << QString()
                                       << QString() << qsizetype(0);
    QTest::newRow("empty") << QByteArray() << false << 0 << QString() << QString() << qsizetype(0);
}

void TestHttpResponse::readsTheHead()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hasStatusLine);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QString, contentType);
    QFETCH(qsizetype, bodyOffset);

    const ResponseHead head = parseResponseHead(answer);
    QCOMPARE(head.hasStatusLine, hasStatusLine);
    QCOMPARE(head.status, status);
    QCOMPARE(head.reason, reason);
    QCOMPARE(head.contentType, contentType);
    QCOMPARE(head.bodyOffset, bodyOffset);
    // The code read alone is the whole reading's.
    QCOMPARE(responseStatus(answer), status);
}

QTEST_APPLESS_MAIN(TestHttpResponse)
#include "tst_httpresponse.moc"
