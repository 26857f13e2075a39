/*
 * Tests the fetcher CWebSocket against local servers: ScriptedServer plays fixed byte scripts with
 * pauses, and KeepAliveServer answers each request through a callback on connections it may keep
 * open. Each test starts a fetch with startFetch, waits through Outcomes for dataRetrieved or
 * dataRetrievalError, and then checks the bytes held, the failure reason and what the server
 * received. Together the tests cover request lines, address encoding, connection reuse, size and
 * time limits, answers that break the protocol, and fetches started from inside the outcome
 * signals.
 */
#include "support/keepaliveserver.h"
#include "support/scriptedserver.h"
#include "web/cwebsocket.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using Orv::RaVar::Web::CWebSocket;
using Script = ScriptedServer::Script;
using Step = ScriptedServer::Step;

namespace {

using Reply = KeepAliveServer::Reply;
using Then = KeepAliveServer::Reply::Then;

// An HTTP/1.0 answer with no length, ended by the server closing the connection.
const QByteArray simpleAnswer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=\"/x.html\">x</a>\n";

// Counts the two outcome signals of a fetcher.
struct Outcomes
{
    // The spies count from construction on, so an Outcomes must exist before the fetch starts.
    explicit Outcomes(CWebSocket *fetcher)
        : retrieved(fetcher, &CWebSocket::dataRetrieved)
        , failed(fetcher, &CWebSocket::dataRetrievalError)
    {
    }
    int total() const { return int(retrieved.count() + failed.count()); }
    // Waits for the first outcome, then a little longer for any second one.
    bool waitForEnd(int timeoutMs = 5000)
    {
        // The extra 100 ms lets an unwanted second signal arrive, so callers can check that
        // total() is exactly 1.
        if (!QTest::qWaitFor([this] { return total() > 0; }, timeoutMs))
            return false;
        QTest::qWait(100);
        return true;
    }
    QSignalSpy retrieved;
    QSignalSpy failed;
};

// Secure mode is left as the fetcher has it, so fetches made here on a new fetcher are plain HTTP.
void startFetch(CWebSocket &fetcher, quint16 port, const QString &path = QStringLiteral("/"))
{
    fetcher.setHost(QStringLiteral("127.0.0.1"));
    fetcher.setPath(path);
    fetcher.setPort(port);
    fetcher.fetch();
}

// A connection to this port is expected to be refused, as reportsRefusedConnection checks.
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
    void sendsRequestLines_data();
    void sendsRequestLines();
    void encodesAddress_data();
    void encodesAddress();
    void keepsConnectionsAlive();
    void deliversWholeAnswer();
    void textDoesNotDependOnReads_data();
    void textDoesNotDependOnReads();
    void mapsHighBytesToLatin1();
    void reportsRefusedConnection();
    void reportsUnknownHost();
    void timesOutWholeFetch();
    void endsRacingCloseAndTimeoutOnce();
    void capsTheAnswer();
    void capsAtFifteenMebibytesByDefault();
    void emptiesBufferForEachFetch();
    void startsNextFetchFromInsideSignal();
    void staysSilentWhenDestroyedMidFetch();
    void endsHostileAnswerWithReason_data();
    void endsHostileAnswerWithReason();
    void neverShiftsBytesIntoTheNextAnswer();
    void retriesOnceWhenKeptConnectionCloses();
    void decodesCompressedAnswers();
};

// A new fetcher keeps the constructor's tag, has port 80, empty host, path and text, is neither
// secure nor running, and has a 25 s time limit.
void TestCWebSocket::startsIdle()
{
    CWebSocket fetcher(nullptr, 42);
    QCOMPARE(fetcher.tag(), 42);
    QCOMPARE(fetcher.port(), 80);
    QVERIFY(fetcher.host().isEmpty());
    QVERIFY(fetcher.path().isEmpty());
    QVERIFY(fetcher.responseText().isEmpty());
    QVERIFY(!fetcher.isSecure());
    QVERIFY(!fetcher.isRunning());
    QCOMPARE(fetcher.timeLimit(), 25000);
    QCOMPARE(CWebSocket::defaultAnswerLimit, qint64(15) * 1024 * 1024);
    // The namespaced class name and the QThread base are part of what is checked, so moving or
    // renaming the class fails this test.
    QCOMPARE(fetcher.metaObject()->className(), "Orv::RaVar::Web::CWebSocket");
    QVERIFY(fetcher.inherits("QThread"));
}

// The meta-object holds just two methods of its own, both signals, in this order; an added slot or
// signal changes the count and fails the test.
void TestCWebSocket::declaresItsMethodsInOrder()
{
    const QMetaObject *meta = &CWebSocket::staticMetaObject;
    const QList<QByteArray> expected{"dataRetrieved()", "dataRetrievalError()"};
    QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), expected.at(i));
        QCOMPARE(method.methodType(), QMetaMethod::Signal);
    }
}

void TestCWebSocket::sendsRequestLines_data()
{
    QTest::addColumn<bool>("setReferrer");
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<bool>("setCookie");
    QTest::addColumn<QString>("cookie");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArrayList>("absent");

    // Absent names are searched right after a newline, so a header of that name on any line but
    // the first fails the row.
    QTest::newRow("neither cookie nor referrer") << false << QString() << false << QString() << QByteArrayList{}
                                                 << QByteArrayList{"Cookie:", "Referer:"};
    QTest::newRow("referrer and cookie") << true << "http://r.example/" << true << "k=v"
                                         << QByteArrayList{"Referer: http://r.example/", "Cookie: k=v"}
                                         << QByteArrayList{};
}

void TestCWebSocket::sendsRequestLines()
{
    QFETCH(bool, setReferrer);
    QFETCH(QString, referrer);
    QFETCH(bool, setCookie);
    QFETCH(QString, cookie);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArrayList, absent);

    ScriptedServer server;
    QVERIFY(server.listen());
    server.setScript(ScriptedServer::answer(simpleAnswer));

    CWebSocket fetcher;
    fetcher.client()->setUserAgent(QStringLiteral("Cartolle/1.0 (+http://www.tarnwell.example/cartolle/)"));
    if (setReferrer)
        fetcher.setReferrer(referrer);
    if (setCookie)
        fetcher.setCookie(cookie);
    Outcomes outcomes(&fetcher);
    // The path carries a query, which must reach the request line unchanged.
    startFetch(fetcher, server.port(), QStringLiteral("/q?x=1"));
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);
    QCOMPARE(server.requests().size(), 1);
    const QByteArray request = server.requests().constFirst();
    // Lines are split on LF alone, so each expected line is matched with its trailing CR.
    const QByteArrayList sent = request.split('\n');
    // The request asks for HTTP/1.1 even though the scripted answer is 1.0.
    QCOMPARE(sent.constFirst(), QByteArray("GET /q?x=1 HTTP/1.1\r"));
    // The test server's port is not 80, so the Host line names it.
    lines << "Host: 127.0.0.1:" + QByteArray::number(server.port())
          << "User-Agent: Cartolle/1.0 (+http://www.tarnwell.example/cartolle/)"
          << "Accept: text/html,application/xhtml+xml;q=0.9,*/*;q=0.5";
    for (const QByteArray &line : std::as_const(lines))
        QVERIFY2(sent.contains(line + '\r'), request.constData());
    for (const QByteArray &name : std::as_const(absent))
        QVERIFY2(!request.contains("\n" + name), request.constData());
    // Compressed answers are asked for.
    QVERIFY2(request.contains("\r\nAccept-Encoding: ") && request.contains("gzip"), request.constData());
}

void TestCWebSocket::encodesAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("address");

    QTest::newRow("http on 80") << "h.example" << 80 << false << "/" << QByteArray("http://h.example/");
    QTest::newRow("https on 443") << "h.example" << 443 << true << "/" << QByteArray("https://h.example/");
    QTest::newRow("http on 8080") << "h.example" << 8080 << false << "/" << QByteArray("http://h.example:8080/");
    // The port is written only when it differs from the scheme's default, so 443 is written for
    // http and 80 for https.
    QTest::newRow("http on 443") << "h.example" << 443 << false << "/" << QByteArray("http://h.example:443/");
    QTest::newRow("https on 80") << "h.example" << 80 << true << "/" << QByteArray("https://h.example:80/");
    // An IPv6 literal gets square brackets so that its colons are not read as a port separator.
    QTest::newRow("IPv6 literal") << "::1" << 81 << false << "/" << QByteArray("http://[::1]:81/");
    QTest::newRow("space") << "h" << 80 << false << "/a b.html" << QByteArray("http://h/a%20b.html");
    // CR and LF in the path are escaped, so they cannot end the request line and start a new
    // header line.
    QTest::newRow("header injection") << "h" << 80 << false << "/a\r\nX-Evil: 1\r\n"
                                      << QByteArray("http://h/a%0D%0AX-Evil:%201%0D%0A");
    QTest::newRow("tab and NUL") << "h" << 80 << false << QStringLiteral("/a\tb") + QChar(0) + QLatin1Char('c')
                                 << QByteArray("http://h/a%09b%00c");
    // Characters up to U+00FF are written as single bytes, so U+00C3 U+00A9 becomes %C3%A9, and
    // 0x7F is escaped too.
    QTest::newRow("page bytes above 0x7E") << "h" << 80 << false << QStringLiteral("/caf\u00C3\u00A9\u007F")
                                           << QByteArray("http://h/caf%C3%A9%7F");
    // Above U+00FF the character is UTF-8 encoded first: U+20AC gives the three bytes E2 82 AC.
    QTest::newRow("character above U+00FF as UTF-8") << "h" << 80 << false << QStringLiteral("/\u20AC")
                                                     << QByteArray("http://h/%E2%82%AC");
    // Escapes already present are not escaped a second time.
    QTest::newRow("existing escapes kept") << "h" << 80 << false << "/a%20b%41?x=%2F"
                                           << QByteArray("http://h/a%20b%41?x=%2F");
    // The host is escaped in the same way as the path.
    QTest::newRow("host with CR LF") << "h\r\nX: y" << 80 << false << "/" << QByteArray("http://h%0D%0AX:%20y/");
}

void TestCWebSocket::encodesAddress()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, secure);
    QFETCH(QString, path);
    QFETCH(QByteArray, address);
    QCOMPARE(Orv::RaVar::Web::requestAddress(host, port, secure, path), address);
}

void TestCWebSocket::keepsConnectionsAlive()
{
    // Pages fetched one after another from one host share one connection.
    KeepAliveServer server([](const QByteArray &, int, int n) {
        // Content-Length marks where each answer ends, so the connection can stay open for the
        // next request.
        const QByteArray body = "page " + QByteArray::number(n);
        return Reply{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body};
    });
    QVERIFY(server.listen());
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    for (int i = 0; i < 5; ++i) {
        startFetch(fetcher, server.port(), QStringLiteral("/p%1.html").arg(i));
        QVERIFY(QTest::qWaitFor([&] { return outcomes.retrieved.count() == i + 1; }, 5000));
        QVERIFY(fetcher.responseBytes().endsWith("page " + QByteArray::number(i)));
        // httpVersion reports 11 for an HTTP/1.1 answer.
        QCOMPARE(fetcher.httpVersion(), 11);
    }
    QCOMPARE(server.requests().size(), 5);
    // Five requests over one connection mean that the fetcher reused it each time.
    QCOMPARE(server.connectionCount(), 1);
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
    // responseText holds the status line and headers as well as the body.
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
    QByteArray answer = "HTTP/1.0 200 OK\r\nServer: scripted-1\r\n\r\n";
    // resize fixes the length at 39, so the first NUL lands at index 39; the insert below then
    // puts the second one at 59, as the two checks confirm.
    answer.resize(39);
    answer += '\0';
    answer += "<a href=\"/before.html\">";
    answer.insert(59, '\0');
    answer += "<a href=\"/after.html\">tail";
    QCOMPARE(answer.indexOf('\0'), 39);
    QCOMPARE(answer.indexOf('\0', 40), 59);

    // Each cut ends one step and starts the next, and each step is sent 15 ms after the one before
    // it; cuts {40, 41, 60} send bytes 0-39, 40, 41-59 and 60 onward.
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

    // Every byte arrives as it was sent, NUL bytes included.
    QCOMPARE(fetcher.responseBytes(), answer);
}

void TestCWebSocket::mapsHighBytesToLatin1()
{
    // The header is 19 bytes, so byte b of 0x80..0xFF sits at index 19 + b - 0x80, and each must
    // become the character with the same code.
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
    // One character per byte, so the text is exactly as long as the bytes.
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
    // A refusal shows in failure(), with dataRetrievalError as the only signal.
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

void TestCWebSocket::timesOutWholeFetch()
{
    // A byte every 50 ms never leaves the connection silent for long, but
    // the whole page may take no longer than the time limit.
    KeepAliveServer server([](const QByteArray &, int, int) {
        // At a byte every 50 ms the 200-byte body alone needs about 10 s, so only a limit on the
        // whole fetch, not one on silence, can end it at 700 ms.
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + QByteArray(200, 'x'), Then::Keep, 50};
    });
    QVERIFY(server.listen());

    CWebSocket fetcher;
    fetcher.setTimeLimit(700);
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd(8000));
    QCOMPARE(outcomes.failed.count(), 1);
    QCOMPARE(outcomes.retrieved.count(), 0);
    // TimedOut, even though bytes kept arriving throughout.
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
    // The close lands between 50 and 70 ms in steps of 2, around the 60 ms limit, so in some
    // rounds the close comes first and in others the timeout.
    for (int delay = 50; delay <= 70; delay += 2) {
        Script script = ScriptedServer::answer(simpleAnswer);
        script.endDelayMs = delay;
        server.setScript(script);
        const int before = outcomes.total();
        startFetch(fetcher, server.port());
        QVERIFY(QTest::qWaitFor([&] { return outcomes.total() > before; }, 5000));
        // 120 ms more leaves room for a late second signal from whichever side lost.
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
    // KeepOpen means the fetch cannot end through the server closing, only through the limit; 19
    // header bytes plus the 1000-byte limit are expected.
    server.setScript(ScriptedServer::answer(big, ScriptedServer::End::KeepOpen));

    CWebSocket fetcher;
    fetcher.setAnswerLimit(1000);
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);
    QCOMPARE(outcomes.failed.count(), 0);
    // The limit counts the body alone.
    QCOMPARE(fetcher.responseBytes(), big.left(19 + 1000));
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
    // 17 MiB of body, more than the 15 MiB default, on a connection left open, so only the limit
    // ends the fetch.
    for (int i = 0; i < 17; ++i)
        script.steps.append(Step{block, 0});
    script.end = ScriptedServer::End::KeepOpen;
    server.setScript(script);

    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd(20000));
    QCOMPARE(outcomes.retrieved.count(), 1);
    // 19 header bytes plus exactly defaultAnswerLimit body bytes.
    QCOMPARE(fetcher.responseBytes().size(), 19 + CWebSocket::defaultAnswerLimit);
}

void TestCWebSocket::emptiesBufferForEachFetch()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    CWebSocket fetcher;
    // A 200 ms limit lets the open-ended first fetch fail quickly.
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

    // A 404 still arrives through dataRetrieved, with its status left in the text.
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
    // Empty request bytes get an empty Script and do not count as served, so the pages are
    // numbered by real requests only.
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
        // Outcomes 1, 3 and 5 send the next fetch to the refused port, outcomes 2 and 4 send it
        // back to the server, and the sixth starts none; with the first fetch going to the server,
        // that gives three pages and three failures.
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
    // A short wait after the sixth outcome, so that any extra signal would push the count past 6.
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
    // Waits until the request has reached the server, so the fetcher is in the middle of its
    // answer when deleted.
    QVERIFY(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    QTest::qWait(50);
    delete fetcher;
    QTest::qWait(100);
    // Deleting a running fetcher must emit neither signal.
    QCOMPARE(reported, 0);
}

void TestCWebSocket::endsHostileAnswerWithReason_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<int>("failure");

    const QByteArray head11 = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    // 100 MiB of zeros deflated: a few hundred KB on the wire.
    const QByteArray zeros = qCompress(QByteArray(100 * 1024 * 1024, '\0'), 9).mid(4);
    // qCompress puts a 4-byte length before the zlib data, so mid(4) leaves the bare stream a
    // deflate body carries; this row alone is delivered, cut at the answer limit and marked
    // AnswerCut.
    QTest::newRow("deflate bomb") << head11 + "Content-Encoding: deflate\r\nContent-Length: "
                                         + QByteArray::number(zeros.size()) + "\r\n\r\n" + zeros
                                  << true << int(FetchFailure::AnswerCut);
    // A chunk size of sixteen hex digits, all f, is treated as broken chunks rather than as a
    // length.
    QTest::newRow("chunk size of 64 bits") << head11 + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc"
                                           << false << int(FetchFailure::BrokenChunks);
    // A chunk size that is not hex also counts as broken chunks.
    QTest::newRow("chunk size not hex") << head11 + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"
                                        << false << int(FetchFailure::BrokenChunks);
    // The connection closes after 9 of the 1000 bytes promised.
    QTest::newRow("body shorter than Content-Length")
        << head11 + "Content-Length: 1000\r\n\r\nonly this" << false << int(FetchFailure::AnswerShort);
    QTest::newRow("header line of 1 MB") << head11 + "X-Big: " + QByteArray(1024 * 1024, 'h') + "\r\n\r\nbody"
                                         << false << int(FetchFailure::HeaderTooLarge);
    QByteArray manyLines = head11;
    for (int i = 0; i < 100000; ++i)
        manyLines += "X-L: v\r\n";
    // Each line is short, but together they far exceed any header limit.
    QTest::newRow("100,000 header lines") << manyLines + "\r\nbody" << false << int(FetchFailure::HeaderTooLarge);
    // Bytes that do not begin with a status line count as NotHttp, even when they hold a link.
    QTest::newRow("no status line") << QByteArray("<html><a href=\"/x.html\">x</a>") << false
                                    << int(FetchFailure::NotHttp);
}

void TestCWebSocket::endsHostileAnswerWithReason()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, delivered);
    QFETCH(int, failure);

    // Each row's bytes are sent once and the connection is then closed.
    KeepAliveServer server([answer](const QByteArray &, int, int) { return Reply{answer, Then::Close}; });
    QVERIFY(server.listen());
    CWebSocket fetcher;
    fetcher.setTimeLimit(5000);
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd(10000));
    // Exactly one outcome for each hostile answer, never both signals.
    QCOMPARE(outcomes.total(), 1);
    QCOMPARE(outcomes.retrieved.count(), delivered ? 1 : 0);
    QCOMPARE(int(fetcher.failure()), failure);
    // Every reason has a non-empty text; the size check below allows 1024 bytes above the answer
    // limit.
    QVERIFY(!fetchFailureText(fetcher.failure()).isEmpty());
    // Whatever was sent, no more than the answer limit is held.
    QVERIFY(fetcher.responseBytes().size() <= CWebSocket::defaultAnswerLimit + 1024);
}

void TestCWebSocket::neverShiftsBytesIntoTheNextAnswer()
{
    // The first answer runs past its Content-Length with a whole second
    // answer; the next request must get the server's real answer to it.
    KeepAliveServer server([](const QByteArray &, int connection, int) {
        // The check at the end passes only if the second request gets this function's other
        // branch, so the fetcher may neither read the surplus bytes as its next answer nor receive
        // connection 0's answer again.
        if (connection == 0)
            return Reply{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello"
                         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 35\r\n\r\n"
                         "<a href=\"/smuggled.html\">s</a>...."};
        return Reply{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\nsecond"};
    });
    QVERIFY(server.listen());
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(QTest::qWaitFor([&] { return outcomes.total() == 1; }, 5000));
    QCOMPARE(outcomes.retrieved.count(), 1);
    // Content-Length 5 ends the first answer right after hello.
    QVERIFY(fetcher.responseBytes().endsWith("\r\n\r\nhello"));
    startFetch(fetcher, server.port(), QStringLiteral("/next.html"));
    QVERIFY(QTest::qWaitFor([&] { return outcomes.total() == 2; }, 5000));
    QCOMPARE(outcomes.retrieved.count(), 2);
    QVERIFY2(fetcher.responseBytes().endsWith("\r\n\r\nsecond"), fetcher.responseBytes().constData());
    QVERIFY(!fetcher.responseBytes().contains("smuggled"));
}

void TestCWebSocket::retriesOnceWhenKeptConnectionCloses()
{
    // The server closes its kept-alive connection as the second request
    // arrives on it: GET may be sent again, on a new connection.
    KeepAliveServer server([](const QByteArray &, int, int onConnection) {
        // Trace: /first.html is request 0 on connection 0; /second.html is request 1 there and
        // gets a close; the retry is request 0 on a new connection, which gives 2 connections and
        // 3 requests.
        if (onConnection == 1)
            return Reply{QByteArray(), Then::CloseUnanswered};
        return Reply{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok"};
    });
    QVERIFY(server.listen());
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port(), QStringLiteral("/first.html"));
    QVERIFY(QTest::qWaitFor([&] { return outcomes.total() == 1; }, 5000));
    startFetch(fetcher, server.port(), QStringLiteral("/second.html"));
    QVERIFY(QTest::qWaitFor([&] { return outcomes.total() == 2; }, 5000));
    QCOMPARE(outcomes.retrieved.count(), 2);
    QVERIFY(fetcher.responseBytes().endsWith("\r\n\r\nok"));
    QCOMPARE(server.connectionCount(), 2);
    QCOMPARE(server.requests().size(), 3);
}

void TestCWebSocket::decodesCompressedAnswers()
{
    const QByteArray page = "<a href=\"/compressed.html\">c</a>" + QByteArray(3000, ' ');
    // mid(4) drops qCompress's length prefix, leaving a deflate body for the server to send.
    const QByteArray deflated = qCompress(page).mid(4);
    KeepAliveServer server([deflated](const QByteArray &, int, int) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: deflate\r\nContent-Length: "
                     + QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated};
    });
    QVERIFY(server.listen());
    CWebSocket fetcher;
    Outcomes outcomes(&fetcher);
    startFetch(fetcher, server.port());
    QVERIFY(outcomes.waitForEnd());
    QCOMPARE(outcomes.retrieved.count(), 1);
    // The held bytes end with the inflated page, not with the compressed bytes that were sent.
    QVERIFY(fetcher.responseBytes().endsWith("\r\n\r\n" + page));
}

QTEST_GUILESS_MAIN(TestCWebSocket)
#include "tst_cwebsocket.moc"
