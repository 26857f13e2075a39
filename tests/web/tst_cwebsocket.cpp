#include "support/scriptedserver.h"
#include "web/cwebsocket.h"
#include "web/httprequest.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using Orv::RaVar::Web::CWebSocket;
using Script = ScriptedServer::Script;
using Step = ScriptedServer::Step;

namespace {

const QByteArray userAgentLine =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1.2) Gecko/20090729 "
    "Firefox/3.5.2 (.NET CLR 3.5.30729)\r\n";

const QByteArray simpleAnswer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=\"/x.html\">x</a>\n";

// Counts the two outcome signals of a fetcher.
struct Outcomes
{
    explicit Outcomes(CWebSocket *fetcher)
        : retrieved(fetcher, &CWebSocket::dataRetrieved)
        , failed(fetcher, &CWebSocket::dataRetrievalError)
    {
    }
    int total() const { return int(retrieved.count() + failed.count()); }
    // Waits for the first outcome, then a little longer for any second one.
    bool waitForEnd(int timeoutMs = 5000)
    {
        if (!QTest::qWaitFor([this] { return total() > 0; }, timeoutMs))
            return false;
        QTest::qWait(100);
        return true;
    }
    QSignalSpy retrieved;
    QSignalSpy failed;
};

void startFetch(CWebSocket &fetcher, quint16 port, const QString &path = QStringLiteral("/"))
{
    fetcher.setHost(QStringLiteral("127.0.0.1"));
    fetcher.setPath(path);
    fetcher.setPort(port);
    fetcher.fetch();
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // nothing listens once server is gone
}

} // namespace

class TestCWebSocket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsIdle();
    void declaresItsMethodsInOrder();
    void sendsExactRequest_data();
    void sendsExactRequest();
    void encodesUnsafePathAndHost_data();
    void encodesUnsafePathAndHost();
    void deliversWholeAnswer();
    void textDoesNotDependOnReads_data();
    void textDoesNotDependOnReads();
    void mapsHighBytesToLatin1();
    void reportsRefusedConnection();
    void reportsUnknownHost();
    void namesPortInHostLine_data();
    void namesPortInHostLine();
    void timesOutFromConnection();
    void endsRacingCloseAndTimeoutOnce();
    void capsTheAnswer();
    void capsAtFifteenMebibytesByDefault();
    void emptiesBufferForEachFetch();
    void startsNextFetchFromInsideSignal();
    void staysSilentWhenDestroyedMidFetch();
};

void TestCWebSocket::startsIdle()
{
    CWebSocket fetcher(nullptr, 42);
    QCOMPARE(fetcher.tag(), 42);
    QCOMPARE(fetcher.port(), 80);
    QVERIFY(fetcher.host().isEmpty());
    QVERIFY(fetcher.path().isEmpty());
    QVERIFY(fetcher.receiveBuffer().isEmpty());
    QVERIFY(fetcher.responseText().isEmpty());
    QVERIFY(!fetcher.isSecure());
    QVERIFY(!fetcher.isRunning());
    QCOMPARE(fetcher.timeLimit(), 25000);
    QCOMPARE(CWebSocket::defaultAnswerLimit, qint64(15) * 1024 * 1024);
    QCOMPARE(fetcher.metaObject()->className(), "Orv::RaVar::Web::CWebSocket");
    QVERIFY(fetcher.inherits("QThread"));
}

void TestCWebSocket::declaresItsMethodsInOrder()
{
    const QMetaObject *meta = &CWebSocket::staticMetaObject;
    const QList<QByteArray> expected{"dataRetrieved()", "dataRetrievalError()", "onConnect()",
                                     "onDisconnect()", "onDataArrival()",
                                     "onError(QAbstractSocket::SocketError)", "onTimeout()"};
    QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), expected.at(i));
        QCOMPARE(method.methodType(), i < 2 ? QMetaMethod::Signal : QMetaMethod::Slot);
        if (i >= 2)
            QCOMPARE(method.access(), QMetaMethod::Private);
    }
}

void TestCWebSocket::sendsExactRequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("setReferrer");
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<bool>("setCookie");
    QTest::addColumn<QString>("cookie");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "Host: 127.0.0.1\r\n" + userAgentLine;
    QTest::newRow("neither cookie nor referrer")
        << "/" << false << QString() << false << QString()
        << "GET / HTTP/1.0\r\n" + head + "Connection: close\r\n\r\n";
    QTest::newRow("empty cookie") << "/a/b.html" << false << QString() << true << QString()
                                  << "GET /a/b.html HTTP/1.0\r\n" + head + "Cookie: \r\nConnection: close\r\n\r\n";
    QTest::newRow("empty referrer") << "/" << true << QString() << false << QString()
                                    << "GET / HTTP/1.0\r\n" + head + "Referrer: \r\nConnection: close\r\n\r\n";
    QTest::newRow("referrer before cookie")
        << "/q?x=1" << true << "http://r.example/" << true << "k=v"
        << "GET /q?x=1 HTTP/1.0\r\n" + head
               + "Referrer: http://r.example/\r\nCookie: k=v\r\nConnection: close\r\n\r\n";
}

void TestCWebSocket::sendsExactRequest()
{
    QFETCH(QString, path);
    QFETCH(bool, setReferrer);
    QFETCH(QString, referrer);
    QFETCH(bool, setCookie);
    QFETCH(QString, cookie);
    QFETCH(QByteArray, expected);

    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(ScriptedServer::answer(simpleAnswer));

    CWebSocket fetcher;
    if (setReferrer)
        fetcher.setReferrer(referrer);
    if (setCookie)
        fetcher.setCookie(cookie);
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port(), path);
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);
    QCOMPARE(server.requests().size(), 1);
    // The test server's port is not 80, so the Host line names it.
    QByteArray sent = expected;
    sent.replace("Host: 127.0.0.1\r\n", "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n");
    QCOMPARE(server.requests().constFirst(), sent);
    QCOMPARE(buildGetRequest(QStringLiteral("127.0.0.1"), path,
                             setReferrer ? std::optional<QString>(referrer) : std::nullopt,
                             setCookie ? std::optional<QString>(cookie) : std::nullopt),
             expected);
}

void TestCWebSocket::encodesUnsafePathAndHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("hostLine");

    QTest::newRow("space") << "h" << "/a b.html" << QByteArray("GET /a%20b.html HTTP/1.0\r\n")
                           << QByteArray("Host: h\r\n");
    QTest::newRow("header injection") << "h" << "/a\r\nX-Evil: 1\r\n"
                                      << QByteArray("GET /a%0D%0AX-Evil:%201%0D%0A HTTP/1.0\r\n")
                                      << QByteArray("Host: h\r\n");
    QTest::newRow("tab and NUL") << "h" << QStringLiteral("/a\tb") + QChar(0) + QLatin1Char('c')
                                 << QByteArray("GET /a%09b%00c HTTP/1.0\r\n") << QByteArray("Host: h\r\n");
    QTest::newRow("page bytes above 0x7E") << "h" << QStringLiteral("/caf\u00C3\u00A9\u007F")
                                           << QByteArray("GET /caf%C3%A9%7F HTTP/1.0\r\n")
                                           << QByteArray("Host: h\r\n");
    QTest::newRow("character above U+00FF as UTF-8") << "h" << QStringLiteral("/\u20AC")
                                                     << QByteArray("GET /%E2%82%AC HTTP/1.0\r\n")
                                                     << QByteArray("Host: h\r\n");
    QTest::newRow("existing escapes kept") << "h" << "/a%20b%41?x=%2F"
                                           << QByteArray("GET /a%20b%41?x=%2F HTTP/1.0\r\n")
                                           << QByteArray("Host: h\r\n");
    QTest::newRow("host with CR LF") << "h\r\nX: y" << "/" << QByteArray("GET / HTTP/1.0\r\n")
                                     << QByteArray("Host: h%0D%0AX:%20y\r\n");
}

void TestCWebSocket::encodesUnsafePathAndHost()
{
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, hostLine);

    const QByteArray request = buildGetRequest(host, path, std::nullopt, std::nullopt);
    QCOMPARE(request, requestLine + hostLine + userAgentLine + "Connection: close\r\n\r\n");
    // Only the request's own line ends.
    QCOMPARE(request.count("\r\n"), 5);
    QCOMPARE(request.count('\n'), 5);
}

void TestCWebSocket::deliversWholeAnswer()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(ScriptedServer::answer(simpleAnswer));

    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);
    QCOMPARE(outcomes.failed.count(), 0);
    QCOMPARE(fetcher.responseText(), QString::fromLatin1(simpleAnswer));
    QVERIFY(fetcher.responseText().startsWith(QLatin1String("HTTP/1.0 200 OK\r\n")));
}

void TestCWebSocket::textDoesNotDependOnReads_data()
{
    QTest::addColumn<QVector<int>>("cuts");

    QTest::newRow("one piece") << QVector<int>{};
    QTest::newRow("cut inside the status line") << QVector<int>{5};
    QTest::newRow("cut right after each NUL") << QVector<int>{40, 41, 60};
    QTest::newRow("cut right before each NUL") << QVector<int>{39, 59};
    QTest::newRow("many small pieces") << QVector<int>{3, 7, 11, 19, 23, 31, 39, 41, 43, 59, 61, 70};
}

void TestCWebSocket::textDoesNotDependOnReads()
{
    QFETCH(QVector<int>, cuts);

    // NUL bytes at 39 and 59, in the middle of what the server sends.
    QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n";
    answer.resize(39);
    answer += '\0';
    answer += "<a href=\"/before.html\">";
    answer.insert(59, '\0');
    answer += "<a href=\"/after.html\">tail";
    QCOMPARE(answer.indexOf('\0'), 39);
    QCOMPARE(answer.indexOf('\0', 40), 59);

    Script script;
    int from = 0;
    for (int cut : cuts) {
        script.steps.append(Step{answer.mid(from, cut - from), 15});
        from = cut;
    }
    script.steps.append(Step{answer.mid(from), 15});

    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(script);
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);

    QByteArray withoutNul = answer;
    withoutNul.replace(QByteArray(1, '\0'), QByteArray());
    QCOMPARE(fetcher.responseText(), QString::fromLatin1(withoutNul));
}

void TestCWebSocket::mapsHighBytesToLatin1()
{
    QByteArray answer = "HTTP/1.0 200 OK\r\n\r\n";
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        answer += char(byte);

    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(ScriptedServer::answer(answer));
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    const QString text = fetcher.responseText();
    QCOMPARE(text.size(), answer.size());
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        QCOMPARE(text.at(19 + byte - 0x80).unicode(), char16_t(byte));
}

void TestCWebSocket::reportsRefusedConnection()
{
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, closedPort());
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.failed.count(), 1);
    QCOMPARE(outcomes.retrieved.count(), 0);
    QCOMPARE(fetcher.failure(), FetchFailure::ConnectionRefused);
}

void TestCWebSocket::reportsUnknownHost()
{
    // The test's network namespace has no name server: no name resolves.
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    fetcher.setHost(QStringLiteral("no-such-host.invalid"));
    fetcher.setPath(QStringLiteral("/"));
    fetcher.fetch();
    QVERIFY(outcomes.waitForEnd(30000));
    QCOMPARE(outcomes.failed.count(), 1);
    QCOMPARE(fetcher.failure(), FetchFailure::HostNotFound);

    // The next fetch starts with no failure.
    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(ScriptedServer::answer(simpleAnswer));
    startFetch(fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return outcomes.retrieved.count() == 1; }, 5000));
    QCOMPARE(fetcher.failure(), FetchFailure::None);
}

void TestCWebSocket::namesPortInHostLine_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("value");

    QTest::newRow("http on 80") << "h.example" << 80 << false << "h.example";
    QTest::newRow("https on 443") << "h.example" << 443 << true << "h.example";
    QTest::newRow("http on 8080") << "h.example" << 8080 << false << "h.example:8080";
    QTest::newRow("http on 443") << "h.example" << 443 << false << "h.example:443";
    QTest::newRow("https on 80") << "h.example" << 80 << true << "h.example:80";
    QTest::newRow("IPv6 literal") << "::1" << 81 << false << "[::1]:81";
}

void TestCWebSocket::namesPortInHostLine()
{
    QFETCH(QString, hostName);
    QFETCH(int, port);
    QFETCH(bool, secure);
    QFETCH(QString, value);
    QCOMPARE(hostHeaderValue(hostName, port, secure), value);
}

void TestCWebSocket::timesOutFromConnection()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    // Sends steadily, but never ends: data flowing does not extend the limit.
    Script script;
    for (int i = 0; i < 20; ++i)
        script.steps.append(Step{"x", 40});
    script.steps.prepend(Step{"HTTP/1.0 200 OK\r\n\r\n", 0});
    script.end = ScriptedServer::End::KeepOpen;
    server.setScript(script);

    CWebSocket fetcher;
    fetcher.setTimeLimit(250);
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    QTest::qWait(300);
    QCOMPARE(outcomes.failed.count(), 1);
    QCOMPARE(outcomes.retrieved.count(), 0);
    QCOMPARE(fetcher.failure(), FetchFailure::TimedOut);
}

void TestCWebSocket::endsRacingCloseAndTimeoutOnce()
{
    // The server closes at about the moment the fetcher runs out of time:
    // whichever comes first, each fetch ends with exactly one signal.
    ScriptedServer server;
    QVERIFY(server.listen());
    CWebSocket fetcher;
    fetcher.setTimeLimit(60);
    Outcomes outcomes(&fetcher);
    for (int delay = 50; delay <= 70; delay += 2) {
        Script script = ScriptedServer::answer(simpleAnswer);
        script.endDelayMs = delay;
        server.setScript(script);
        const int before = outcomes.total();
        startFetch(fetcher, server.port());
        QVERIFY(QTest::qWaitFor([&] { return outcomes.total() > before; }, 5000));
        QTest::qWait(120);
        QCOMPARE(outcomes.total(), before + 1);
    }
}

void TestCWebSocket::capsTheAnswer()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    QByteArray big = "HTTP/1.0 200 OK\r\n\r\n";
    big += QByteArray(5000, 'a');
    server.setScript(ScriptedServer::answer(big, ScriptedServer::End::KeepOpen));

    CWebSocket fetcher;
    fetcher.setAnswerLimit(1000);
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);
    QCOMPARE(outcomes.failed.count(), 0);
    QCOMPARE(fetcher.responseText(), QString::fromLatin1(big.left(1000)));
    // Delivered, but marked as cut: the crawl does not list it as a page.
    QCOMPARE(fetcher.failure(), FetchFailure::AnswerCut);
}

void TestCWebSocket::capsAtFifteenMebibytesByDefault()
{
    // An endless fast answer ends with what the first 15 MiB held.
    ScriptedServer server;
    QVERIFY(server.listen());
    const QByteArray block(1024 * 1024, 'b');
    Script script;
    script.steps.append(Step{"HTTP/1.0 200 OK\r\n\r\n", 0});
    for (int i = 0; i < 17; ++i)
        script.steps.append(Step{block, 0});
    script.end = ScriptedServer::End::KeepOpen;
    server.setScript(script);

    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd(20000));
    QCOMPARE(outcomes.retrieved.count(), 1);
    QCOMPARE(fetcher.responseText().size(), CWebSocket::defaultAnswerLimit);
}

void TestCWebSocket::emptiesBufferForEachFetch()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    CWebSocket fetcher;
    fetcher.setTimeLimit(200);
    Outcomes outcomes(&fetcher);

    // A fetch that fails after part of an answer arrived...
    server.setScript(ScriptedServer::answer("HTTP/1.0 200 OK\r\n\r\npartial", ScriptedServer::End::KeepOpen));
    startFetch(fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return outcomes.failed.count() == 1; }, 5000));

    // ...leaves nothing behind for the next one.
    server.setScript(ScriptedServer::answer("HTTP/1.0 200 OK\r\n\r\nsecond"));
    startFetch(fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return outcomes.retrieved.count() == 1; }, 5000));
    QCOMPARE(fetcher.responseText(), QStringLiteral("HTTP/1.0 200 OK\r\n\r\nsecond"));

    server.setScript(ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\nthird"));
    startFetch(fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return outcomes.retrieved.count() == 2; }, 5000));
    QCOMPARE(fetcher.responseText(), QStringLiteral("HTTP/1.0 404 Not Found\r\n\r\nthird"));
}

void TestCWebSocket::startsNextFetchFromInsideSignal()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    int served = 0;
    server.setRouter([&served](const QByteArray &request) {
        if (request.isEmpty())
            return Script();
        ++served;
        return ScriptedServer::answer("HTTP/1.0 200 OK\r\n\r\npage " + QByteArray::number(served));
    });

    CWebSocket fetcher;
    fetcher.setTimeLimit(2000);
    const quint16 refused = closedPort();
    QStringList texts;
    int failures = 0;
    int outcomes = 0;
    // Alternate good pages and refused connections, each started from inside
    // the handler of the previous outcome.
    auto next = [&] {
        ++outcomes;
        if (outcomes >= 6)
            return;
        startFetch(fetcher, outcomes % 2 ? refused : server.port());
    };
    connect(&fetcher, &CWebSocket::dataRetrieved, this, [&] {
        texts.append(fetcher.responseText());
        next();
    });
    connect(&fetcher, &CWebSocket::dataRetrievalError, this, [&] {
        ++failures;
        next();
    });
    startFetch(fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return outcomes == 6; }, 10000));
    QTest::qWait(100);
    QCOMPARE(outcomes, 6);
    QCOMPARE(texts, (QStringList{QStringLiteral("HTTP/1.0 200 OK\r\n\r\npage 1"),
                                 QStringLiteral("HTTP/1.0 200 OK\r\n\r\npage 2"),
                                 QStringLiteral("HTTP/1.0 200 OK\r\n\r\npage 3")}));
    QCOMPARE(failures, 3);
}

void TestCWebSocket::staysSilentWhenDestroyedMidFetch()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(ScriptedServer::answer("HTTP/1.0 200 OK\r\n\r\nstarted", ScriptedServer::End::KeepOpen));

    int reported = 0;
    auto *fetcher = new CWebSocket;
    connect(fetcher, &CWebSocket::dataRetrieved, this, [&reported] { ++reported; });
    connect(fetcher, &CWebSocket::dataRetrievalError, this, [&reported] { ++reported; });
    startFetch(*fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return fetcher->receiveBuffer().contains(QLatin1String("started")); }, 5000));
    delete fetcher;
    QTest::qWait(100);
    QCOMPARE(reported, 0);
}

QTEST_GUILESS_MAIN(TestCWebSocket)
#include "tst_cwebsocket.moc"
