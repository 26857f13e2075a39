// The crawl's HTTP client against a real nginx: kept-alive connections over
// HTTP/1.1, HTTP/2 over TLS, compressed answers, the same table however many
// requests are in flight, and a real proxy (tinyproxy) for http and for
// https through CONNECT. Inside the test's own network namespace.

#include "crawl/crawlengine.h"
#include "crawl/urlcolumns.h"
#include "crawl/urltablemodel.h"
#include "support/certificates.h"
#include "support/netns.h"
#include "support/rowoutcomes.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"
#include "web/httpclient.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every generated site is built around this address, and nginx serves it inside the test's network
// namespace.
const QString host = QStringLiteral("127.0.0.1");

// One access-log line: "protocol connection status encoding uri agent".
struct Logged
{
    QByteArray protocol;
    // nginx's serial number of the connection: requests carried over one connection share it, so
    // counting distinct values counts connections.
    QByteArray connection;
    // The Content-Encoding nginx sent, logged as "-" when the answer went out uncompressed.
    QByteArray encoding;
    QByteArray uri;
    QByteArray agent;
};

// The fields are tab-separated so that a user agent with spaces stays one field, and they come in
// the order readLog fills Logged; startNginx names this format in its access_log line.
QString logFormat()
{
    return QStringLiteral("log_format client '$server_protocol\\t$connection\\t$sent_http_content_encoding\\t"
                          "$request_uri\\t$http_user_agent';\n");
}

// Returns no lines when the log cannot be opened, so a missing log shows up as a zero count in the
// checks rather than as an error.
QVector<Logged> readLog(const QString &path)
{
    QVector<Logged> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArrayList fields = line.split('\t');
        // Only lines with exactly five fields count; the empty piece after the final newline has
        // one field and is dropped.
        if (fields.size() == 5)
            lines.append(Logged{fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return lines;
}

// A default Crawl, with an empty status and no rows, stands for a crawl that did not finish in
// time, and fails every comparison made on it.
struct Crawl
{
    QStringList rows; // every cell and the outcome, a row a line
    QString status;
};

// Each call builds its own table and engine, so no crawl shares client state with another; only
// nginx's access log carries over from one call to the next. The status is the first argument of
// the finished signal.
Crawl crawl(const QString &typed, int inFlight, const QString &proxy = QString(), bool resumeSessions = true)
{
    UrlTableModel table;
    CrawlEngine engine(&table);
    engine.setConnections(inFlight);
    // keepsAliveAndCompresses checks that every logged agent starts with the text this produces.
    engine.httpClient()->setUserAgent(HttpClient::standardUserAgent(QStringLiteral("http://www.tarnwell.example/cartolle/")));
    // Only resumesTlsSessions turns resumption off; every other caller keeps the default.
    engine.httpClient()->setSessionResumption(resumeSessions);
    // With no proxy given, setProxy is not called; the environment-variable rows of
    // crawlsThroughAProxy depend on that.
    if (!proxy.isEmpty())
        engine.httpClient()->setProxy(proxy);
    QSignalSpy finished(&engine, &CrawlEngine::finished);
    engine.begin(typed);
    if (!finished.wait(60000))
        return {};
    Crawl result;
    result.status = finished.constFirst().at(0).toString();
    result.rows = rowsAsText(table);
    return result;
}

} // namespace

class TestHttpClientEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void keepsAliveAndCompresses_data();
    void keepsAliveAndCompresses();
    void sharesHttp2AmongConnections_data();
    void sharesHttp2AmongConnections();
    void crawlsThroughAProxy_data();
    void crawlsThroughAProxy();
    void resumesTlsSessions_data();
    void resumesTlsSessions();

private:
    // Returns nginx's problem as text, or an empty string once it is serving.
    QString startNginx(NginxServer &nginx, const QString &root, const QString &log);

    // Made once in initTestCase and shared by every test; the 443 servers use its valid
    // certificate and key.
    TestCertificates m_certificates;
};

void TestHttpClientEndToEnd::initTestCase()
{
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The client has to accept nginx's certificate, which was issued by this test CA.
    m_certificates.trustCa();
}

void TestHttpClientEndToEnd::init()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

QString TestHttpClientEndToEnd::startNginx(NginxServer &nginx, const QString &root, const QString &log)
{
    // gzip_min_length 20 lets small answers be compressed too, which the compressed count in
    // keepsAliveAndCompresses depends on.
    nginx.setHttpConfig(logFormat() + QStringLiteral("  gzip on;\n  gzip_min_length 20;\n"));
    const QString logLine = QStringLiteral("    access_log %1 client;\n").arg(log);
    // Ports 80 and 443 serve the same root and log to the same file in the same format, so either
    // scheme's crawl lands in one log; the plain server takes no certificate or key.
    return nginx.start({{root, 80, {}, {}, GeneratedSite::serverConfig() + logLine},
                        {root, 443, m_certificates.valid().certificateFile, m_certificates.valid().keyFile,
                         GeneratedSite::serverConfig() + logLine}});
}

void TestHttpClientEndToEnd::keepsAliveAndCompresses_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("protocol");
    QTest::newRow("http: HTTP/1.1") << "http" << QByteArray("HTTP/1.1");
    // nginx's $server_protocol reports HTTP/2 as "HTTP/2.0".
    QTest::newRow("https: HTTP/2") << "https" << QByteArray("HTTP/2.0");
}

void TestHttpClientEndToEnd::keepsAliveAndCompresses()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, protocol);

    QTemporaryDir root;
    QTemporaryDir logs;
    GeneratedSite::generate(root.path(), 300, host, 17, scheme, GeneratedSite::Links::RelativeOnly);
    NginxServer nginx;
    const QString log = logs.filePath(QStringLiteral("access.log"));
    const QString problem = startNginx(nginx, root.path(), log);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QString typed = scheme + QStringLiteral("://127.0.0.1/");
    // The crawl with one request in flight gives the reference table and the reference request
    // count.
    const Crawl one = crawl(typed, 1);
    QCOMPARE(one.status, QStringLiteral("Sitemap Generation Completed"));
    QVERIFY(one.rows.size() > 300);
    QVERIFY(one.rows.constFirst().endsWith(QLatin1String("200 OK")));
    // Counted now, before the two later crawls append to the same log.
    const qsizetype requestsOfOne = readLog(log).size();

    // However many requests are in flight, the table is the same.
    for (int inFlight : {16, 64}) {
        // Rows are compared line for line, so neither their order nor their content may depend on
        // how many requests run at once.
        const Crawl many = crawl(typed, inFlight);
        QCOMPARE(many.status, one.status);
        QCOMPARE(many.rows, one.rows);
    }

    const QVector<Logged> lines = readLog(log);
    // Three crawls in all (1, 16 and 64 in flight), each making exactly as many requests as the
    // first: no retries and no repeated fetches.
    QCOMPARE(lines.size(), requestsOfOne * 3);
    // nginx numbers connections uniquely for the life of its process, so the set spans all three
    // crawls; for example, 900 logged requests allow at most 89 distinct connections.
    QSet<QByteArray> connections;
    // More than half of the answers must be gzip: of 900 requests, at least 451.
    int compressed = 0;
    for (const Logged &line : lines) {
        QCOMPARE(line.protocol, protocol);
        QVERIFY(line.agent.startsWith("Cartolle/1.0 (+http://www.tarnwell.example/cartolle/)"));
        connections.insert(line.connection);
        compressed += line.encoding == "gzip";
    }
    // Connections are reused: far fewer of them than requests.
    QVERIFY2(connections.size() * 10 < lines.size(),
             qPrintable(QStringLiteral("%1 connections for %2 requests").arg(connections.size()).arg(lines.size())));
    // The pages came compressed, and were read all the same.
    QVERIFY2(compressed * 2 > lines.size(), qPrintable(QString::number(compressed)));
}

void TestHttpClientEndToEnd::sharesHttp2AmongConnections_data()
{
    // fewest and most are inclusive bounds on the distinct connections seen in the log.
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");
    // A connection carries half the requests in flight at the most, so that
    // a server retiring one leaves others going; never more connections than
    // the client keeps to a host.
    QTest::newRow("1 in flight: one connection") << 1 << 1 << 1;
    QTest::newRow("2 in flight: two") << 2 << 2 << 2;
    // The upper bound is the client's own per-host connection limit rather than a fixed count.
    QTest::newRow("64 in flight: two or more")
        << 64 << 2 << int(HttpClient::maxHostConnections);
}

void TestHttpClientEndToEnd::sharesHttp2AmongConnections()
{
    QFETCH(int, inFlight);
    QFETCH(int, fewest);
    QFETCH(int, most);

    QTemporaryDir root;
    QTemporaryDir logs;
    // Only https, because nginx speaks HTTP/2 to this client only over TLS.
    GeneratedSite::generate(root.path(), 300, host, 17, QStringLiteral("https"), GeneratedSite::Links::RelativeOnly);
    NginxServer nginx;
    const QString log = logs.filePath(QStringLiteral("access.log"));
    const QString problem = startNginx(nginx, root.path(), log);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const Crawl crawled = crawl(QStringLiteral("https://127.0.0.1/"), inFlight);
    QCOMPARE(crawled.status, QStringLiteral("Sitemap Generation Completed"));
    // Each distinct $connection is one TLS connection, over which HTTP/2 multiplexes many
    // requests.
    QSet<QByteArray> connections;
    const QVector<Logged> lines = readLog(log);
    for (const Logged &line : lines) {
        QCOMPARE(line.protocol, QByteArray("HTTP/2.0"));
        connections.insert(line.connection);
    }
    // Makes sure the log holds the whole crawl, not just its first few requests.
    QVERIFY(lines.size() > 300);
    QVERIFY2(connections.size() >= fewest && connections.size() <= most,
             qPrintable(QStringLiteral("%1 connections for %2 requests").arg(connections.size()).arg(lines.size())));
}

void TestHttpClientEndToEnd::crawlsThroughAProxy_data()
{
    QTest::addColumn<QString>("scheme");
    // When false, the address is handed to the client through setProxy; when true, it goes into
    // http_proxy or https_proxy and no proxy is passed.
    QTest::addColumn<bool>("fromEnvironment");
    QTest::newRow("http, --proxy") << "http" << false;
    QTest::newRow("http, http_proxy") << "http" << true;
    QTest::newRow("https through CONNECT, https_proxy") << "https" << true;
}

void TestHttpClientEndToEnd::crawlsThroughAProxy()
{
    QFETCH(QString, scheme);
    QFETCH(bool, fromEnvironment);

    // Looked for only in /usr/bin and /usr/sbin.
    const QString tinyproxy = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    if (tinyproxy.isEmpty()) {
        // Under CI=true, a missing tinyproxy fails the test instead of skipping it.
        if (qgetenv("CI") == "true")
            QFAIL("tinyproxy is not installed (scripts/install-deps.sh installs it)");
        QSKIP("tinyproxy is not installed");
    }

    QTemporaryDir root;
    QTemporaryDir work;
    GeneratedSite::generate(root.path(), 60, host, 5, scheme, GeneratedSite::Links::RelativeOnly);
    NginxServer nginx;
    const QString log = work.filePath(QStringLiteral("access.log"));
    const QString problem = startNginx(nginx, root.path(), log);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QString proxyLog = work.filePath(QStringLiteral("tinyproxy.log"));
    QFile config(work.filePath(QStringLiteral("tinyproxy.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("Port 8888\nListen 127.0.0.1\nTimeout 30\n"
                                "LogFile \"%1\"\nLogLevel Connect\nMaxClients 100\nAllow 127.0.0.1\n"
                                "ConnectPort 443\n").arg(proxyLog).toUtf8());
    config.close();
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::MergedChannels);
    // -d keeps tinyproxy in the foreground, so this QProcess owns it and terminate stops it.
    proxy.start(tinyproxy, {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
    QVERIFY(proxy.waitForStarted());
    // The log file is written once tinyproxy is up, so content in it is taken as readiness; the
    // extra 200 ms passes before the first connection.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(proxyLog) && QFile(proxyLog).size() > 0; }, 5000));
    QTest::qWait(200);

    const QString address = QStringLiteral("http://127.0.0.1:8888");
    // https rows set https_proxy, and http rows set http_proxy.
    const QByteArray variable = scheme == QLatin1String("https") ? "https_proxy" : "http_proxy";
    if (fromEnvironment)
        qputenv(variable.constData(), address.toLatin1());
    const Crawl viaProxy = crawl(scheme + QStringLiteral("://127.0.0.1/"), 16, fromEnvironment ? QString() : address);
    // Unset at once, so that the direct crawl below and the rows that follow do not go through the
    // proxy.
    qunsetenv(variable.constData());
    // Stopped before its log is read below.
    proxy.terminate();
    proxy.waitForFinished(5000);

    QCOMPARE(viaProxy.status, QStringLiteral("Sitemap Generation Completed"));
    QVERIFY(viaProxy.rows.size() > 60);
    QFile proxyLogFile(proxyLog);
    QVERIFY(proxyLogFile.open(QIODevice::ReadOnly));
    const QByteArray proxyLines = proxyLogFile.readAll();
    // The proxy carried the crawl: over https as CONNECT tunnels, else each request.
    if (scheme == QLatin1String("https"))
        QVERIFY2(proxyLines.contains("CONNECT 127.0.0.1:443"), proxyLines.right(2000).constData());
    else
        QVERIFY2(proxyLines.contains("GET http://127.0.0.1/"), proxyLines.right(2000).constData());

    // And the same table as without it.
    const Crawl direct = crawl(scheme + QStringLiteral("://127.0.0.1/"), 16);
    // Both crawls run 16 in flight against the same nginx, so any difference comes from the proxy
    // path.
    QCOMPARE(viaProxy.rows, direct.rows);
}

void TestHttpClientEndToEnd::resumesTlsSessions_data()
{
    // The protocol value goes into nginx's ssl_protocols and is also what $ssl_protocol must log
    // for every request.
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("resume");
    // nginx keeps no session cache unless told to: a TLS 1.2 session comes
    // back only by its ticket, which libcurl on its own does not send.
    QTest::newRow("TLS 1.2, by ticket") << "TLSv1.2" << true;
    QTest::newRow("TLS 1.3") << "TLSv1.3" << true;
    QTest::newRow("TLS 1.2, resumption off") << "TLSv1.2" << false;
}

void TestHttpClientEndToEnd::resumesTlsSessions()
{
    QFETCH(QString, protocol);
    QFETCH(bool, resume);

    QTemporaryDir root;
    QTemporaryDir logs;
    GeneratedSite::generate(root.path(), 300, host, 17, QStringLiteral("https"), GeneratedSite::Links::RelativeOnly);
    NginxServer nginx;
    const QString log = logs.filePath(QStringLiteral("access.log"));
    // Three space-separated fields: the connection serial, the TLS version, and
    // $ssl_session_reused, which nginx logs as "r" for a resumed session and "." otherwise.
    nginx.setHttpConfig(QStringLiteral("log_format tls '$connection $ssl_protocol $ssl_session_reused';\n"));
    // Only the 443 server runs here, without the client log format or gzip.
    const QString problem = nginx.start(
        {{root.path(), 443, m_certificates.valid().certificateFile, m_certificates.valid().keyFile,
          GeneratedSite::serverConfig()
              + QStringLiteral("    ssl_protocols %1;\n    access_log %2 tls;\n").arg(protocol, log)}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Four in flight, two on each connection: the connections after the
    // first are made while it is open, once it has carried robots.txt and
    // the start page, and none is closed before the crawl ends.
    const Crawl crawled = crawl(QStringLiteral("https://127.0.0.1/"), 4, QString(), resume);
    QCOMPARE(crawled.status, QStringLiteral("Sitemap Generation Completed"));

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSet<QByteArray> connections;
    int requests = 0;
    QSet<QByteArray> resumed; // nginx marks every request of a resumed connection
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArrayList fields = line.split(' ');
        // Skips the empty piece after the final newline, and any other line that is not three
        // fields.
        if (fields.size() != 3)
            continue;
        ++requests;
        QCOMPARE(fields[1], protocol.toLatin1());
        connections.insert(fields[0]);
        // Keyed by connection, so resumed counts connections rather than requests.
        if (fields[2] == "r")
            resumed.insert(fields[0]);
    }
    QVERIFY2(requests > 300, qPrintable(QString::number(requests)));
    // At least two connections are needed so that a handshake after the first exists to resume;
    // with 3 connections, resumed must be 2 with resumption on and 0 with it off.
    QVERIFY2(connections.size() >= 2, qPrintable(QString::number(connections.size())));
    // Every handshake after the first resumes a session, or none does.
    QCOMPARE(resumed.size(), resume ? connections.size() - 1 : 0);
}

// No GUI application is needed, since the crawl runs on CrawlEngine alone.
QTEST_GUILESS_MAIN(TestHttpClientEndToEnd)
#include "tst_httpclient_e2e.moc"
