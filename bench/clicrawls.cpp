// cartolle-cli next to wget -r --delete-after on the same generated site in
// the same run: pages a second at several round trips, HTTPS with and
// without TLS session resumption, and time and memory on a large site.

#include "clicrawls.h"

#include "childrun.h"
#include "figures.h"
#include "latencyproxy.h"

#include "support/certificates.h"
#include "support/files.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// Every generated site is built on this host, and every crawl starts at an address on it.
const QString host = QStringLiteral("127.0.0.1");
const QString frequency = QStringLiteral("Weekly");
// startHundredths and frequency are passed only to expectedCrawl, so the rows a crawl is checked
// against are worked out with the same values each time.
constexpr int startHundredths = 100;
// The one seed handed to every GeneratedSite::generate call in this file.
constexpr quint32 seed = 20240;
const QString wgetProgram = QStringLiteral("/usr/bin/wget");
// wget2 with its defaults: several connections, HTTP/2 over TLS.
const QString wget2Program = QStringLiteral("/usr/bin/wget2");
// The path comes from the CARTOLLE_CLI macro; runCliBenchmarks skips every crawl when no file
// exists there.
const QString cliProgram = QStringLiteral(CARTOLLE_CLI);
// Where nginx listens when the proxy holds the usual port.
constexpr quint16 plainBackPort = 8080;
// Used instead of plainBackPort when the server speaks TLS, so that nginx and the proxy on 443
// never ask for the same port.
constexpr quint16 tlsBackPort = 8443;
// Base unit for every timeout and for the proxy's lifetime below.
constexpr int minuteMs = 60 * 1000;
// The proxy outlives every crawl it serves, then stops by itself.
constexpr int proxyLifetimeMs = 4 * 60 * minuteMs;
// What cartolle-cli leaves out by its rules and wget -r would ask for:
// style sheets, scripts, images, feeds, fonts. Rejected, wget asks for the
// addresses cartolle-cli asks for.
const QString wgetReject = QStringLiteral("--reject=css,js,png,jpg,gif,rss,ico,woff2");
// The one name joins the log_format line in nginx's http block and the access_log line in the
// site, which BenchServer::start writes; readServerLog depends on that format's field order.
const QString logFormat = QStringLiteral("bench_connections");

// Every link relative, so that the same pages serve HTTP and HTTPS and wget
// reads every link as cartolle-cli does.
GeneratedSite relativeSite(const QString &root, int pageCount, const QString &scheme)
{
    // Only the scheme changes between the HTTP and HTTPS sites, so both can share this helper and
    // the same expected table.
    return GeneratedSite::generate(root, pageCount, host, seed, scheme, GeneratedSite::Links::RelativeOnly);
}

// A crawl of pageCount pages gets ten minutes, plus four round trips a page.
int crawlTimeoutMs(int pageCount, int rttMs)
{
    // The sum is worked in qint64 and capped at three hours before it is narrowed to int. Example:
    // 1,000 pages at a 50 ms round trip give 600,000 + 1,000 × 4 × 50 = 800,000 ms; 100,000 pages
    // at 50 ms would give 20,600,000 ms, which is capped to 10,800,000.
    return int(qMin<qint64>(10 * minuteMs + qint64(pageCount) * 4 * rttMs, 3 * 60 * minuteMs));
}

// cartolle-cli holds 5,000 addresses unless told more; wget and wget2 crawl
// a whole site. A site larger than that is crawled whole by all three: the
// rows a crawl may hold, and the option that says so (none for a site that
// fits the default).
constexpr int cliDefaultMax = 5000;

// Never below the CLI's default. Example: 1,000 pages give max(5000, 2000) = 5000; 3,000 pages
// give 6000.
int wholeSiteRows(int pageCount)
{
    return qMax(cliDefaultMax, 2 * pageCount);
}

QStringList wholeSiteOption(int pageCount)
{
    // Computed from wholeSiteRows so that the option and the Expected tables built from
    // wholeSiteRows always agree.
    const int rows = wholeSiteRows(pageCount);
    // Equal to the default means no option at all. Example: 1,000 pages give an empty list; 3,000
    // pages give "--max 6000".
    return rows == cliDefaultMax ? QStringList() : QStringList{QStringLiteral("--max"), QString::number(rows)};
}

// ---- The server and what it was asked --------------------------------------

struct ServerLog
{
    // Each log line with at least four fields counts once, whatever its status.
    int requests = 0;
    int pages = 0;          // answered 200
    // Distinct values of nginx's $connection; TLS state, resumption and protocol are read only
    // from each connection's first logged request.
    int connections = 0;
    int tlsConnections = 0;
    int resumed = 0;        // TLS connections that resumed a session
    QString protocols;      // the TLS versions the connections used
    qint64 bytesSent = 0;   // every byte nginx sent, headers included
};

// One line a request: the connection's number, "r" or "." for a TLS
// connection that did or did not resume a session ("-" without TLS), the
// TLS version, the status, the method and the address.
ServerLog readServerLog(const QString &path)
{
    // One ServerLog per call; nothing persists between calls, so each re-read in BenchServer::log
    // starts from zero.
    ServerLog log;
    QSet<QByteArray> connections;
    // The trailing newline leaves an empty last element; the field-count test below drops it,
    // along with any partly written line of fewer than four fields.
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (const QByteArray &line : lines) {
        // Fields in log_format order: 0 connection, 1 $ssl_session_reused, 2 $ssl_protocol, 3
        // status, 4 method, 5 address, 6 $bytes_sent.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 4)
            continue;
        ++log.requests;
        // A line cut before its seventh field still counts as a request, but it adds no bytes.
        if (fields.size() >= 7)
            log.bytesSent += fields.at(6).toLongLong();
        if (fields.at(3) == "200")
            ++log.pages;
        // Only the first request on each connection reaches the counters below, so a keep-alive
        // connection that served 50 pages adds 1 connection and 50 requests.
        if (connections.contains(fields.at(0)))
            continue;
        connections.insert(fields.at(0));
        ++log.connections;
        // "r" and "." are both TLS connections; only "r" counts as resumed, and "-" counts as
        // neither.
        if (fields.at(1) == "r" || fields.at(1) == ".")
            ++log.tlsConnections;
        if (fields.at(1) == "r")
            ++log.resumed;
        const QString protocol = QString::fromLatin1(fields.at(2));
        // Versions collect in the order first seen, comma-separated without repeats. Example:
        // connections logging TLSv1.3, TLSv1.3, TLSv1.2 give "TLSv1.3,TLSv1.2".
        if (protocol != QLatin1String("-") && !log.protocols.split(QLatin1Char(',')).contains(protocol))
            log.protocols += (log.protocols.isEmpty() ? QString() : QStringLiteral(",")) + protocol;
    }
    return log;
}

// nginx serving a folder on 127.0.0.1:80, or :443 with TLS, keep-alive on
// (wget uses it; cartolle-cli asks for one page a connection), every request
// logged with its connection. With a round trip above 0, nginx listens on
// another port behind a LatencyProxy that holds the usual one.
class BenchServer
{
public:
    // With tls, nginx speaks only tlsProtocol ("TLSv1.2", "TLSv1.3").
    // siteConfig replaces the generated site's own lines, and httpConfig
    // is added to nginx's http block, for a site that is not generated.
    QString start(const QString &root, const QString &workDir, int rttMs, const TestCertificates *tls = nullptr,
                  const QString &tlsProtocol = QString(), const QString &siteConfig = GeneratedSite::serverConfig(),
                  const QString &httpConfig = QString())
    {
        // HTTP and HTTPS logs have different names, so a server of one kind never reads the
        // other's lines.
        m_logPath = workDir + (tls ? QStringLiteral("/access-https.log") : QStringLiteral("/access-http.log"));
        const quint16 front = tls ? 443 : 80;
        // Example: with TLS and a 20 ms round trip, nginx listens on 8443 and the proxy holds 443.
        // At 0 ms, nginx takes 443 itself and no proxy is started.
        const quint16 back = rttMs > 0 ? (tls ? tlsBackPort : plainBackPort) : front;
        NginxServer::Site site;
        site.root = root;
        site.port = back;
        if (tls) {
            // The valid certificate of the test set, whose CA the crawlers are given through
            // --ca-file or --ca-certificate.
            site.certificate = tls->valid().certificateFile;
            site.key = tls->valid().keyFile;
        }
        // The caller's site lines come first, then keep-alive and the access log in logFormat, so
        // every kind of site is logged the same way.
        site.extraConfig = siteConfig
            + QStringLiteral("    keepalive_timeout 65;\n    access_log %1 %2;\n").arg(m_logPath, logFormat);
        if (tls)
            site.extraConfig += QStringLiteral("    ssl_protocols %1;\n").arg(tlsProtocol);
        // The log_format has to be declared in the http block before the site's access_log can
        // name it; httpConfig is appended after it.
        m_nginx.setHttpConfig(QStringLiteral("  log_format %1 '$connection $ssl_session_reused $ssl_protocol $status "
                                             "$request_method $request_uri $bytes_sent';\n")
                                  .arg(logFormat)
                              + httpConfig);
        // The proxy starts only once nginx is up, so a failed nginx never leaves a proxy
        // forwarding to nothing.
        QString problem = m_nginx.start({site});
        if (problem.isEmpty() && rttMs > 0)
            problem = m_proxy.start(front, back, rttMs, proxyLifetimeMs);
        // Empty when nginx, and the proxy if one was needed, both started; otherwise it holds the
        // first failure.
        return problem;
    }

    // Forgets what was asked so far: nginx appends to the emptied file.
    void clearLog() { QFile::resize(m_logPath, 0); }
    // nginx logs a request after sending its answer, which the crawler may
    // have read before that, and exited: the log is read until it stops growing.
    ServerLog log() const
    {
        // The first read may miss the last few requests; each further read waits 20 ms. At most 10
        // further reads take about 200 ms more.
        ServerLog log = readServerLog(m_logPath);
        for (int look = 0; look < 10; ++look) {
            QThread::msleep(20);
            const ServerLog again = readServerLog(m_logPath);
            // Only the request count is compared: two reads in a row with the same count end the
            // wait.
            if (again.requests == log.requests)
                break;
            log = again;
        }
        return log;
    }

private:
    // One pair of nginx and proxy for each BenchServer. Every benchmark builds a new BenchServer
    // for each configuration it tests.
    NginxServer m_nginx;
    LatencyProxy m_proxy;
    QString m_logPath;
};

// ---- The crawlers ---------------------------------------------------------

struct Crawl
{
    // A crawl carrying a problem is still printed and kept; the callers set their exit status to 1
    // for it.
    QString problem;        // it did not run, or did not crawl what it should have
    qint64 nanoseconds = 0; // from its start to its exit
    long peakKb = 0;
    ServerLog server;
    // Set only by runCli from the --json summary; it stays -1 for wget and wget2, and when the
    // summary has no "rows".
    int rows = -1;          // cartolle-cli's table; -1 for wget

    // Uses every request nginx logged, not only the 200s, over the whole child's wall time, so
    // robots.txt and missing pages count as pages too.
    double pagesPerSecond() const { return perSecond(server.requests, nanoseconds); }
};

// What a crawl of the site must find.
struct Expected
{
    // In runCli, a negative rows skips the row comparison but not the requirement of at least one
    // row.
    int rows = 0;   // cartolle-cli's table; -1 when not checked
    int pages = -1; // answered 200; -1 when not checked

    // The table comes from the site's own expectedCrawl, capped at maxRows, with startAddress
    // passed twice to that call.
    static Expected of(const GeneratedSite &site, const QString &startAddress, int maxRows)
    {
        const QVector<TableRow> table =
            site.expectedCrawl(startHundredths, frequency, maxRows, startAddress, startAddress);
        Expected expected;
        expected.rows = int(table.size());
        // Rows for the site's two missing pages are left out of the count, since those are not
        // answered 200. Example: 1,002 table rows, two of them missing pages, expect 1,000 pages.
        expected.pages = int(std::count_if(table.cbegin(), table.cend(), [](const TableRow &row) {
            return !row.url.endsWith(QLatin1String("/missing.html")) && !row.url.endsWith(QLatin1String("/gone.html"));
        }));
        return expected;
    }
};

QString lastLines(const QByteArray &text, int count)
{
    // Trimming first keeps a trailing newline from turning into an empty last line.
    QList<QByteArray> lines = text.trimmed().split('\n');
    lines = lines.mid(qMax(0, int(lines.size()) - count));
    return QString::fromLocal8Bit(lines.join('\n'));
}

// cartolle-cli crawls address quietly, writes its sitemap to the work
// folder and prints its --json summary.
Crawl runCli(BenchServer &server, const QString &workDir, const QString &address, const QStringList &options,
             const Expected &expected, int timeoutMs)
{
    // rows stays -1 and problem stays empty until the child has been checked.
    Crawl crawl;
    const QString folder = workDir + QStringLiteral("/cli");
    // The folder is emptied before each run so a sitemap from an earlier crawl cannot remain.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString output = workDir + QStringLiteral("/cli-output.txt");
    // Emptied before the child starts, so the ServerLog read afterwards covers only this crawl.
    server.clearLog();
    // The fixed arguments come first and the caller's options are appended, so the caller can add
    // --max, --connections, --ca-file or --store.
    const ChildRun child = runChild(
        cliProgram,
        QStringList{address, QStringLiteral("-o"), folder + QStringLiteral("/sitemap.xml"), QStringLiteral("-q"),
                    QStringLiteral("--json")}
            + options,
        output, timeoutMs);
    crawl.nanoseconds = child.nanoseconds;
    crawl.peakKb = child.peakKb;
    crawl.server = server.log();
    const QByteArray printed = readFile(output);
    // A failure to start, a timeout or a nonzero exit all end here, with the last three printed
    // lines added to help explain why.
    if (!child.problem.isEmpty() || child.exitCode != 0) {
        crawl.problem = child.problem.isEmpty() ? QStringLiteral("cartolle-cli exited with %1").arg(child.exitCode)
                                                : child.problem;
        crawl.problem += QStringLiteral(": ") + lastLines(printed, 3);
        return crawl;
    }
    QJsonObject summary;
    // If several lines start with '{', the last one is kept as the summary.
    for (const QByteArray &line : printed.split('\n')) {
        if (line.startsWith('{'))
            summary = QJsonDocument::fromJson(line).object();
    }
    // Missing keys read as -1, which always fails the check below, because rows must be at least 1
    // and equal to fetched.
    crawl.rows = summary.value(QLatin1String("rows")).toInt(-1);
    const int fetched = summary.value(QLatin1String("fetched")).toInt(-1);
    // Example: expected 5,000 rows and a summary with rows 5000 and fetched 4998 is a problem,
    // since every row must have been fetched.
    if ((expected.rows >= 0 && crawl.rows != expected.rows) || crawl.rows < 1 || fetched != crawl.rows)
        crawl.problem = QStringLiteral("cartolle-cli held %1 rows and fetched %2, expected %3 rows all fetched")
                            .arg(crawl.rows)
                            .arg(fetched)
                            .arg(expected.rows);
    else if (expected.pages >= 0 && crawl.server.pages != expected.pages)
        crawl.problem = QStringLiteral("nginx answered cartolle-cli %1 pages, the crawl has %2")
                            .arg(crawl.server.pages)
                            .arg(expected.pages);
    return crawl;
}

// wget -r --delete-after (or wget2's): every page downloaded (over
// keep-alive, as both do by default), its links followed, the file deleted.
Crawl runWgetMirror(BenchServer &server, const QString &workDir, const QString &address, const QString &caFile,
                    const Expected &expected, int timeoutMs, const QString &program = wgetProgram)
{
    Crawl crawl;
    // A fresh download folder each run; --delete-after removes each file once it is read.
    const QString downloads = workDir + QStringLiteral("/wget");
    QDir(downloads).removeRecursively();
    QDir().mkpath(downloads);
    // wget writes its messages to this file through -o, and runChild sends the child's own output
    // to /dev/null.
    const QString logFile = workDir + QStringLiteral("/wget-mirror.log");
    // One try and a time limit keep every request bounded.
    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("inf"),
                          QStringLiteral("--delete-after"), QStringLiteral("-nv"), QStringLiteral("--tries=1"),
                          QStringLiteral("--timeout=25"), wgetReject, QStringLiteral("-P"), downloads,
                          QStringLiteral("-o"), logFile};
    // Only HTTPS crawls pass a CA file; an empty caFile means plain HTTP.
    if (!caFile.isEmpty())
        arguments.append(QStringLiteral("--ca-certificate=") + caFile);
    arguments.append(address);
    // The same order as in runCli: the log is emptied, the child runs, and then the log is read
    // until it stops growing.
    server.clearLog();
    const ChildRun child = runChild(program, arguments, QString(), timeoutMs);
    crawl.nanoseconds = child.nanoseconds;
    crawl.peakKb = child.peakKb;
    crawl.server = server.log();
    // 8: some addresses answered with an error, as the site's broken links do.
    if (!child.problem.isEmpty() || (child.exitCode != 0 && child.exitCode != 8)) {
        crawl.problem = child.problem.isEmpty() ? QStringLiteral("%1 exited with %2").arg(program).arg(child.exitCode)
                                                : child.problem;
        crawl.problem += QStringLiteral(": ") + lastLines(readFile(logFile), 3);
    } else if (expected.pages >= 0 && crawl.server.pages != expected.pages) {
        crawl.problem =
            QStringLiteral("nginx answered wget %1 pages, the site has %2").arg(crawl.server.pages).arg(expected.pages);
    }
    return crawl;
}

// The fastest of the rounds, the machine's other work only ever adding
// time; the largest peak; the first problem.
Crawl best(const QVector<Crawl> &rounds)
{
    // Timing comes from the fastest round alone. Example: rounds of 2.1, 1.8 and 1.9 s keep the
    // 1.8 s crawl with its requests and rows.
    Crawl result = *std::min_element(rounds.cbegin(), rounds.cend(), [](const Crawl &a, const Crawl &b) {
        return a.nanoseconds < b.nanoseconds;
    });
    for (const Crawl &crawl : rounds) {
        // Memory is taken as the highest peak of any round, not the fastest round's.
        result.peakKb = std::max(result.peakKb, crawl.peakKb);
        // The fastest round's own problem wins; if it has none, the first problem in round order
        // is used.
        if (result.problem.isEmpty())
            result.problem = crawl.problem;
    }
    return result;
}

void printCrawl(const QString &label, int round, const Crawl &crawl)
{
    // One line per crawl as it finishes, before any table is printed, so a long run shows its
    // progress.
    out() << "  round " << round << "  " << label.leftJustified(44) << cell(QString::number(crawl.server.requests), 6)
          << " requests " << cell(QString::number(crawl.server.connections), 6) << " connections "
          << cell(fixed(seconds(crawl.nanoseconds), 3), 8) << " s " << cell(fixed(crawl.pagesPerSecond(), 0), 6)
          << " pages/s  peak " << mb(crawl.peakKb) << " MB" << Qt::endl;
    if (!crawl.problem.isEmpty())
        out() << "  !!! " << crawl.problem << Qt::endl;
}

QString roundTripText(int rttMs)
{
    // A 0 ms round trip means no proxy at all, hence "loopback".
    return rttMs == 0 ? QStringLiteral("0 (loopback)") : QStringLiteral("%1 ms").arg(rttMs);
}

QString ratio(double value, double base)
{
    // Example: 300 against 200 gives "1.50x"; a base of zero or below gives "-".
    return base > 0 ? fixed(value / base, 2) + QLatin1Char('x') : QStringLiteral("-");
}

// A crawler's name, marked when its crawl went wrong (said above the table).
QString flagged(const QString &name, const Crawl &crawl)
{
    // The marker lets a table row be matched to the "!!!" line printed under that crawl.
    return crawl.problem.isEmpty() ? name : name + QStringLiteral(" !!!");
}

QString goal(bool met)
{
    // Goals are only printed; the returned status never depends on them.
    return met ? QStringLiteral("met") : QStringLiteral("NOT met");
}

// ---- Pages a second at several round trips ---------------------------------

enum Mirror { WgetMirror, Wget2Mirror, CliOne, CliSix, MirrorCount };

QString mirrorName(int crawler)
{
    // Every value other than the first three, CliSix included, gets the defaults label.
    switch (crawler) {
    case WgetMirror:
        return QStringLiteral("wget -r --delete-after");
    case Wget2Mirror:
        return QStringLiteral("wget2 -r --delete-after");
    case CliOne:
        return QStringLiteral("cartolle-cli --connections 1");
    default:
        return QStringLiteral("cartolle-cli (defaults)");
    }
}

struct RoundTripResult
{
    // The round trip these results belong to, shown in each of its table rows.
    int rttMs = 0;
    // When set, crawls stays unfilled and the table skips this round trip.
    QString problem; // the server could not be started
    // Indexed by Mirror; each entry is the best of its rounds.
    Crawl crawls[MirrorCount];
};

int benchRoundTrips(const CliBenchOptions &options, const QString &workDir)
{
    // The site is generated once, and the same pages and the same expected table serve every round
    // trip.
    const QString root = workDir + QStringLiteral("/site-http");
    const GeneratedSite site = relativeSite(root, options.pageCount, QStringLiteral("http"));
    const QString address = QStringLiteral("http://%1/").arg(host);
    // Expected pages are computed for the whole-site cap, so all four crawlers are checked against
    // the same 200 count.
    const Expected expected = Expected::of(site, address, wholeSiteRows(options.pageCount));
    const QStringList whole = wholeSiteOption(options.pageCount);

    QVector<RoundTripResult> results;
    for (int rttMs : options.roundTripsMs) {
        // Each round trip gets its own result, even when its server fails to start.
        RoundTripResult result;
        result.rttMs = rttMs;
        out() << Qt::endl
              << options.pageCount << " pages over HTTP, round trip " << roundTripText(rttMs) << ", "
              << options.rounds << (options.rounds == 1 ? " round" : " rounds") << Qt::endl;
        // A new server for each round trip, so nginx and the proxy are set up for that delay
        // alone.
        BenchServer server;
        result.problem = server.start(root, workDir, rttMs);
        if (!result.problem.isEmpty()) {
            out() << "  !!! " << result.problem << Qt::endl;
            results.append(result);
            continue;
        }
        // Example: 1,000 pages at a 100 ms round trip give 600,000 + 400,000 = 1,000,000 ms for
        // each crawl.
        const int timeoutMs = crawlTimeoutMs(options.pageCount, rttMs);
        QVector<Crawl> rounds[MirrorCount];
        // Within a round, each crawler runs once in enum order: wget, wget2, then cartolle-cli
        // with one connection and with its defaults.
        for (int round = 1; round <= options.rounds; ++round) {
            for (int crawler = WgetMirror; crawler < MirrorCount; ++crawler) {
                // Both cartolle-cli runs get the whole-site option; only CliOne adds
                // "--connections 1".
                const Crawl crawl = crawler == WgetMirror
                    ? runWgetMirror(server, workDir, address, QString(), expected, timeoutMs)
                    : crawler == Wget2Mirror
                    ? runWgetMirror(server, workDir, address, QString(), expected, timeoutMs, wget2Program)
                    : runCli(server, workDir, address,
                             whole
                                 + (crawler == CliOne
                                        ? QStringList{QStringLiteral("--connections"), QStringLiteral("1")}
                                        : QStringList{}),
                             expected, timeoutMs);
                printCrawl(mirrorName(crawler), round, crawl);
                rounds[crawler].append(crawl);
            }
        }
        for (int crawler = WgetMirror; crawler < MirrorCount; ++crawler)
            result.crawls[crawler] = best(rounds[crawler]);
        results.append(result);
    }

    out() << Qt::endl
          << "Pages a second through a proxy that delays every connection by one round trip and every chunk by"
             " half of one, best of "
          << options.rounds << (options.rounds == 1 ? " round" : " rounds") << Qt::endl
          << "  " << options.pageCount << "-page generated site (relative links), nginx keep-alive on; a page is a"
             " request nginx logged (robots.txt and the two missing pages included)"
          << Qt::endl
          << "  wget and wget2 " << wgetReject << " (what cartolle-cli leaves out by its rules); all three keep"
             " connections alive"
          << Qt::endl
          << Qt::endl;
    // Ten widths, one for each of the ten headings below.
    const QVector<int> widths{12, 28, 8, 11, 5, 5, 8, 7, 6, 7};
    printRow({QStringLiteral("round trip"), QStringLiteral("crawler"), QStringLiteral("requests"),
              QStringLiteral("connections"), QStringLiteral("200s"), QStringLiteral("rows"), QStringLiteral("wall s"),
              QStringLiteral("pages/s"), QStringLiteral("x wget"), QStringLiteral("peak MB")},
             widths, 2);
    printRule(widths);
    // Set to 1 by a server that failed to start or by any best crawl with a problem; the goals
    // below never change it.
    int status = 0;
    for (const RoundTripResult &result : std::as_const(results)) {
        if (!result.problem.isEmpty()) {
            status = 1;
            continue;
        }
        // Every row's "x wget" is divided by this; when wget's pages/s is 0, ratio prints "-".
        const double wget = result.crawls[WgetMirror].pagesPerSecond();
        for (int crawler = WgetMirror; crawler < MirrorCount; ++crawler) {
            const Crawl &crawl = result.crawls[crawler];
            if (!crawl.problem.isEmpty())
                status = 1;
            printRow({roundTripText(result.rttMs), flagged(mirrorName(crawler), crawl),
                      QString::number(crawl.server.requests), QString::number(crawl.server.connections),
                      QString::number(crawl.server.pages),
                      crawl.rows >= 0 ? QString::number(crawl.rows) : QStringLiteral("-"),
                      fixed(seconds(crawl.nanoseconds), 3), fixed(crawl.pagesPerSecond(), 0),
                      ratio(crawl.pagesPerSecond(), wget), mb(crawl.peakKb)},
                     widths, 2);
        }
    }
    out() << Qt::endl << "Goals (reported, not enforced)" << Qt::endl;
    for (const RoundTripResult &result : std::as_const(results)) {
        if (!result.problem.isEmpty())
            continue;
        // The goal compares the defaults run (CliSix) with wget2, not with wget.
        const double wget2 = result.crawls[Wget2Mirror].pagesPerSecond();
        const double cli = result.crawls[CliSix].pagesPerSecond();
        out() << "  HTTP, " << roundTripText(result.rttMs) << ", cartolle-cli with its defaults at least wget2's pages/s: "
              << ratio(cli, wget2) << ", " << goal(cli >= wget2) << Qt::endl;
    }
    return status;
}

// ---- HTTPS ----------------------------------------------------------------

enum Secure { Resumed, FullHandshakes, WgetSecure, Wget2Secure, SecureCount };

QString secureName(int crawler)
{
    // Same pattern as mirrorName: the last name covers Wget2Secure and anything past it.
    switch (crawler) {
    case Resumed:
        return QStringLiteral("cartolle-cli (defaults)");
    case FullHandshakes:
        return QStringLiteral("  ... --no-session-resumption");
    case WgetSecure:
        return QStringLiteral("wget -r --delete-after");
    default:
        return QStringLiteral("wget2 -r --delete-after");
    }
}

// Both versions a client meets: TLS 1.2 is all that Debian 12's nginx offers
// unless told otherwise; TLS 1.3 hands out its session tickets differently.
const QString tlsProtocols[] = {QStringLiteral("TLSv1.2"), QStringLiteral("TLSv1.3")};

int benchHttps(const CliBenchOptions &options, const QString &workDir)
{
    // One certificate set serves every round trip and every TLS version.
    TestCertificates certificates;
    const QString made = certificates.make();
    if (!made.isEmpty()) {
        out() << Qt::endl << "HTTPS: skipped: " << made << Qt::endl;
        // Without certificates there is no HTTPS at all; the section counts as failed.
        return 1;
    }
    const QString root = workDir + QStringLiteral("/site-https");
    const GeneratedSite site = relativeSite(root, options.pageCount, QStringLiteral("https"));
    const QString address = QStringLiteral("https://%1/").arg(host);
    // The expected table is built with the https address, since the HTTPS site's pages carry their
    // own scheme.
    const Expected expected = Expected::of(site, address, wholeSiteRows(options.pageCount));

    struct Result
    {
        // One Result for each pair of round trip and TLS version, in the order they ran.
        int rttMs = 0;
        QString protocol;
        QString problem;
        Crawl crawls[SecureCount];
    };
    QVector<Result> results;
    for (int rttMs : options.roundTripsMs) {
        // Both versions at each round trip, each with its own server that speaks only that
        // version.
        for (const QString &protocol : tlsProtocols) {
            Result result;
            result.rttMs = rttMs;
            result.protocol = protocol;
            out() << Qt::endl
                  << options.pageCount << " pages over HTTPS, " << protocol << ", round trip " << roundTripText(rttMs)
                  << ", " << options.rounds << (options.rounds == 1 ? " round" : " rounds") << Qt::endl;
            BenchServer server;
            result.problem = server.start(root, workDir, rttMs, &certificates, protocol);
            if (!result.problem.isEmpty()) {
                out() << "  !!! " << result.problem << Qt::endl;
                results.append(result);
                continue;
            }
            // The round trip is doubled to leave time for handshakes. Example: 1,000 pages at 50
            // ms give 600,000 + 1,000 × 4 × 100 = 1,000,000 ms.
            const int timeoutMs = crawlTimeoutMs(options.pageCount, 2 * rttMs);
            // Both cartolle-cli runs trust the test CA and get the whole-site cap, so the two
            // differ only in session resumption.
            const QStringList trust =
                QStringList{QStringLiteral("--ca-file"), certificates.caFile()} + wholeSiteOption(options.pageCount);
            QVector<Crawl> rounds[SecureCount];
            for (int round = 1; round <= options.rounds; ++round) {
                // Each round runs, in enum order, cartolle-cli with resumption, cartolle-cli
                // without it, then wget and wget2.
                for (int crawler = Resumed; crawler < SecureCount; ++crawler) {
                    const Crawl crawl = crawler == WgetSecure
                        ? runWgetMirror(server, workDir, address, certificates.caFile(), expected, timeoutMs)
                        : crawler == Wget2Secure
                        ? runWgetMirror(server, workDir, address, certificates.caFile(), expected, timeoutMs, wget2Program)
                        : runCli(server, workDir, address,
                                 crawler == Resumed ? trust
                                                    : trust + QStringList{QStringLiteral("--no-session-resumption")},
                                 expected, timeoutMs);
                    printCrawl(secureName(crawler), round, crawl);
                    rounds[crawler].append(crawl);
                }
            }
            for (int crawler = Resumed; crawler < SecureCount; ++crawler)
                result.crawls[crawler] = best(rounds[crawler]);
            results.append(result);
        }
    }

    out() << Qt::endl
          << "HTTPS: nginx with the test certificate on 127.0.0.1:443, one TLS version at a time, best of "
          << options.rounds << (options.rounds == 1 ? " round" : " rounds") << Qt::endl
          << "  TLS connections as nginx logged them: resumed when $ssl_session_reused was r; a page is a request"
          << Qt::endl
          << Qt::endl;
    const QVector<int> widths{12, 7, 30, 8, 11, 7, 5, 8, 7, 9, 7};
    printRow({QStringLiteral("round trip"), QStringLiteral("TLS"), QStringLiteral("crawler"),
              QStringLiteral("requests"), QStringLiteral("connections"), QStringLiteral("resumed"),
              QStringLiteral("200s"), QStringLiteral("wall s"), QStringLiteral("pages/s"), QStringLiteral("x resumed"),
              QStringLiteral("peak MB")},
             widths, 3);
    printRule(widths);
    int status = 0;
    for (const Result &result : std::as_const(results)) {
        if (!result.problem.isEmpty()) {
            status = 1;
            continue;
        }
        // The baseline here is cartolle-cli with resumption, not wget.
        const double resumed = result.crawls[Resumed].pagesPerSecond();
        for (int crawler = Resumed; crawler < SecureCount; ++crawler) {
            const Crawl &crawl = result.crawls[crawler];
            if (!crawl.problem.isEmpty())
                status = 1;
            // The version nginx logged, when it is not the one it was told to speak.
            const QString logged = crawl.server.protocols == result.protocol
                ? result.protocol
                : crawl.server.protocols + QLatin1Char('?');
            // The connections column shows TLS connections only, next to how many of them resumed.
            printRow({roundTripText(result.rttMs), logged, flagged(secureName(crawler), crawl),
                      QString::number(crawl.server.requests), QString::number(crawl.server.tlsConnections),
                      QString::number(crawl.server.resumed), QString::number(crawl.server.pages),
                      fixed(seconds(crawl.nanoseconds), 3), fixed(crawl.pagesPerSecond(), 0),
                      crawler == Resumed ? QStringLiteral("-") : ratio(crawl.pagesPerSecond(), resumed),
                      mb(crawl.peakKb)},
                     widths, 3);
        }
    }
    out() << Qt::endl << "Goals (reported, not enforced)" << Qt::endl;
    for (const Result &result : std::as_const(results)) {
        if (!result.problem.isEmpty())
            continue;
        // Both goals per row compare the resumed cartolle-cli run with wget2, for the same version
        // and round trip.
        const double cli = result.crawls[Resumed].pagesPerSecond();
        const double wget2 = result.crawls[Wget2Secure].pagesPerSecond();
        out() << "  HTTPS, " << result.protocol << ", " << roundTripText(result.rttMs)
              << ", cartolle-cli with its defaults at least wget2's pages/s: " << ratio(cli, wget2) << ", "
              << goal(cli >= wget2) << Qt::endl;
    }
    return status;
}

// ---- A large site: time and memory -----------------------------------------

int benchScale(const CliBenchOptions &options, const QString &workDir)
{
    // Reached only when scalePages is above 0; runCliBenchmarks checks that.
    const int pageCount = options.scalePages;
    out() << Qt::endl << "Scale: generating a site of " << pageCount << " pages" << Qt::endl;
    QElapsedTimer clock;
    // Times only the site's generation, printed before any crawl starts.
    clock.start();
    const QString root = workDir + QStringLiteral("/site-large");
    const GeneratedSite site = relativeSite(root, pageCount, QStringLiteral("http"));
    const QString address = QStringLiteral("http://%1/").arg(host);
    out() << "  written in " << fixed(clock.elapsed() / 1000.0, 1) << " s" << Qt::endl;

    BenchServer server;
    // Plain loopback: no proxy, so every crawl here measures the crawlers alone.
    const QString problem = server.start(root, workDir, 0);
    if (!problem.isEmpty()) {
        out() << "  !!! " << problem << Qt::endl;
        return 1;
    }
    // Ten ms a page on top of an hour. Example: 100,000 pages give 3,600,000 + 1,000,000 =
    // 4,600,000 ms.
    const int timeoutMs = 60 * minuteMs + pageCount * 10;

    struct Row
    {
        QString label;
        int maxRows = 0; // 0: wget
        Crawl crawl;
    };
    // One row held, then a tenth, half and all of the site: the growth a row.
    QVector<Row> rows{{QStringLiteral("cartolle-cli --max 1"), 1, {}}};
    // A cap is added only if it is larger than the last one, so the caps always rise. Example: 5
    // pages give caps 0, 2 and 10; 0 is dropped, leaving 1, 2, 10.
    for (int maxRows : {pageCount / 10, pageCount / 2, 2 * pageCount}) {
        if (maxRows > rows.constLast().maxRows)
            rows.append(Row{QStringLiteral("cartolle-cli --max %1").arg(maxRows), maxRows, {}});
    }
    // The wget row is always last and is marked by maxRows 0; the summary below depends on that
    // position.
    rows.append(Row{QStringLiteral("wget -r --delete-after"), 0, {}});

    // Run once for one minute at most, to give the peak of the program doing no crawl.
    const ChildRun idle = runChild(cliProgram, {QStringLiteral("--help")}, QString(), minuteMs);
    out() << "  cartolle-cli --help: peak " << mb(idle.peakKb) << " MB" << Qt::endl;
    // A failed --help run also sets the status to 1.
    int status = idle.problem.isEmpty() && idle.exitCode == 0 ? 0 : 1;
    for (Row &row : rows) {
        // wget is checked against the whole site, with the same 2 × pageCount cap as the largest
        // cartolle-cli row.
        const Expected expected = Expected::of(site, address, row.maxRows > 0 ? row.maxRows : 2 * pageCount);
        row.crawl = row.maxRows > 0
            ? runCli(server, workDir, address, {QStringLiteral("--max"), QString::number(row.maxRows)}, expected,
                     timeoutMs)
            : runWgetMirror(server, workDir, address, QString(), expected, timeoutMs);
        // Each row runs once; "1" is the round number printed.
        printCrawl(row.label, 1, row.crawl);
        if (!row.crawl.problem.isEmpty())
            status = 1;
    }

    out() << Qt::endl
          << "Scale: a " << pageCount << "-page generated site on plain loopback (nginx keep-alive on),"
             " cartolle-cli with 6 connections; peak resident memory is VmHWM as the child exits"
          << Qt::endl
          << "  growth: over the --max 1 crawl (the idle program); a row added: from the row above" << Qt::endl
          << Qt::endl;
    const QVector<int> widths{28, 6, 8, 8, 9, 7, 13, 11, 11};
    printRow({QStringLiteral("crawler"), QStringLiteral("rows"), QStringLiteral("requests"),
              QStringLiteral("wall s"), QStringLiteral("ms a page"), QStringLiteral("peak MB"),
              QStringLiteral("growth MB"), QStringLiteral("B a row"), QStringLiteral("B a row added")},
             widths);
    printRule(widths);
    const QString none = QStringLiteral("-");
    printRow({QStringLiteral("cartolle-cli --help"), none, none, none, none, mb(idle.peakKb), none, none, none},
             widths);
    // Growth is measured from the --max 1 crawl, not from the --help run, so every growth includes
    // the crawl machinery itself.
    const Crawl &idleCrawl = rows.constFirst().crawl;
    // Null until the first cartolle-cli row is printed, so that row shows no "added" figure.
    const Crawl *previous = nullptr;
    double worstPerRow = 0;
    for (const Row &row : std::as_const(rows)) {
        const Crawl &crawl = row.crawl;
        // Milliseconds per logged request; 0 when nginx logged none.
        const double msPage = crawl.server.requests > 0 ? seconds(crawl.nanoseconds) * 1000 / crawl.server.requests : 0;
        // The wget row has no table and no growth, and it leaves previous unchanged.
        if (row.maxRows == 0) {
            printRow({row.label, none, QString::number(crawl.server.requests), fixed(seconds(crawl.nanoseconds), 1),
                      fixed(msPage, 3), mb(crawl.peakKb), none, none, none},
                     widths);
            continue;
        }
        // Example: a 40,960 KB peak against a 30,720 KB idle crawl is 10,240 KB of growth.
        const long growthKb = crawl.peakKb - idleCrawl.peakKb;
        const bool grown = previous && crawl.rows > previous->rows;
        // Bytes per row. Example: 10,240 KB over 20,000 rows gives 10,240 × 1,024 / 20,000 ≈ 524
        // B.
        const double perRow = crawl.rows > 1 ? growthKb * 1024.0 / crawl.rows : 0;
        // The one-row crawl is left out of the worst case, because dividing by a single row means
        // nothing.
        if (crawl.rows > 1)
            worstPerRow = std::max(worstPerRow, perRow);
        printRow({row.label, QString::number(crawl.rows), QString::number(crawl.server.requests),
                  fixed(seconds(crawl.nanoseconds), 1), fixed(msPage, 3), mb(crawl.peakKb),
                  &crawl == &idleCrawl ? none : mb(growthKb), crawl.rows > 1 ? fixed(perRow, 0) : none,
                  grown ? fixed((crawl.peakKb - previous->peakKb) * 1024.0 / (crawl.rows - previous->rows), 0) : none},
                 widths);
        previous = &crawl;
    }

    const Crawl &wget = rows.constLast().crawl;
    // The row before wget is the largest cap, 2 × pageCount, which is the whole-site crawl.
    const Crawl &all = rows.at(rows.size() - 2).crawl;
    // Both values are nanoseconds per request despite the names; only their ratio and their order
    // are printed, so the unit cancels.
    const double cliMs = all.server.requests > 0 ? double(all.nanoseconds) / all.server.requests : 0;
    const double wgetMs = wget.server.requests > 0 ? double(wget.nanoseconds) / wget.server.requests : 0;
    out() << Qt::endl
          << "Goals (reported, not enforced)" << Qt::endl
          << "  time a page at most wget's: " << ratio(cliMs, wgetMs) << " of wget's, " << goal(cliMs <= wgetMs)
          << Qt::endl
          << "  at most 1 KiB a row above the idle program: at most " << fixed(worstPerRow, 0) << " B a row, "
          << goal(worstPerRow <= 1024) << " (linear when the B a row added stays level)" << Qt::endl;
    return status;
}

// ---- A crawl store: its cost, and what a refresh saves -----------------------

// A site crawled three times a round: without a store, into a new store,
// and again from that store with nothing changed.
struct RefreshSite
{
    // Printed in both the progress lines and the table heading.
    QString label;
    QString address;
    // Given to every crawl of the site; benchRefreshOf adds --store to the second and third.
    QStringList options; // the crawls' own: --max, --ca-file
    // Only the plain crawl is checked against it; the store crawls are checked against what the
    // plain one found.
    Expected expected;   // of a full crawl
};

int benchRefreshOf(const CliBenchOptions &options, const QString &workDir, BenchServer &server,
                   const RefreshSite &site, int timeoutMs)
{
    out() << Qt::endl << "Store: " << site.label << Qt::endl;
    // One store path for every site and round; it is deleted at the start of each round.
    const QString store = workDir + QStringLiteral("/refresh.store");
    // The first crawl and the refresh share the same store, so the refresh finds what the first
    // crawl wrote.
    const QStringList withStore = site.options + QStringList{QStringLiteral("--store"), store};

    // Each round: the plain crawl, the first crawl into a new store, and a
    // refresh from it, one after the other, so that the machine's other work
    // falls on all three alike.
    QVector<Crawl> plain, first, refresh;
    int status = 0;
    for (int round = 1; round <= options.rounds; ++round) {
        // The store and its "-wal" file are removed, so every round's first crawl starts with no
        // store.
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            QFile::remove(store + suffix);
        plain.append(runCli(server, workDir, site.address, site.options, site.expected, timeoutMs));
        printCrawl(QStringLiteral("cartolle-cli"), round, plain.constLast());
        // The first crawl must find what the plain one did.
        const Expected same{plain.constLast().rows, site.expected.pages};
        first.append(runCli(server, workDir, site.address, withStore, same, timeoutMs));
        printCrawl(QStringLiteral("cartolle-cli --store, first crawl"), round, first.constLast());
        // A refresh is answered 304 for every page: only its table is checked.
        refresh.append(runCli(server, workDir, site.address, withStore, Expected{same.rows, -1}, timeoutMs));
        printCrawl(QStringLiteral("cartolle-cli --store, refresh"), round, refresh.constLast());
        for (const Crawl *crawl : {&plain.constLast(), &first.constLast(), &refresh.constLast()}) {
            if (!crawl->problem.isEmpty())
                status = 1;
        }
    }
    // Each kind of crawl keeps its own fastest round, so a, b and c may come from different
    // rounds.
    const Crawl a = best(plain), b = best(first), c = best(refresh);

    out() << Qt::endl
          << "Store: " << site.label << ", nothing changed between the crawls; best of " << options.rounds
          << "; bytes are every byte nginx sent, from its access log" << Qt::endl
          << Qt::endl;
    const QVector<int> widths{36, 8, 12, 12, 8, 8};
    printRow({QStringLiteral("crawl"), QStringLiteral("requests"), QStringLiteral("answered 200"),
              QStringLiteral("bytes sent"), QStringLiteral("wall s"), QStringLiteral("peak MB")},
             widths);
    printRule(widths);
    // Each label is paired with a pointer to its best crawl, so one printRow call serves all three
    // rows.
    for (const auto &[label, crawl] : {std::pair{QStringLiteral("cartolle-cli"), &a},
                                       {QStringLiteral("cartolle-cli --store, first crawl"), &b},
                                       {QStringLiteral("cartolle-cli --store, refresh"), &c}}) {
        printRow({label, QString::number(crawl->server.requests), QString::number(crawl->server.pages),
                  QString::number(crawl->server.bytesSent), fixed(seconds(crawl->nanoseconds), 2),
                  mb(crawl->peakKb)},
                 widths);
    }
    // Example: 150,000 bytes for the refresh against 2,000,000 for a plain crawl give 0.075, shown
    // as 7.5 %, met.
    const double byteShare = a.server.bytesSent > 0 ? double(c.server.bytesSent) / a.server.bytesSent : 0;
    // Extra time that the store adds to a first crawl. Example: 1.1 s against 1.0 s gives 0.10,
    // shown as 10.0 %, met.
    const double firstCost = a.nanoseconds > 0 ? double(b.nanoseconds) / a.nanoseconds - 1 : 0;
    // The mean bytes nginx sent per refresh request, headers included.
    const double perAnswer = c.server.requests > 0 ? double(c.server.bytesSent) / c.server.requests : 0;
    out() << Qt::endl
          << "Goals (reported, not enforced)" << Qt::endl
          << "  a refresh at most 10 % of a full crawl's bytes: " << fixed(byteShare * 100, 1) << " %, "
          << goal(byteShare <= 0.10) << " (" << fixed(perAnswer, 0) << " B an answer); its time "
          << ratio(double(c.nanoseconds), double(a.nanoseconds)) << " of a full crawl's" << Qt::endl
          << "  the store at most 20 % more time on a first crawl: " << fixed(firstCost * 100, 1) << " %, "
          << goal(firstCost <= 0.20) << "; peak memory " << mb(b.peakKb) << " MB against " << mb(a.peakKb) << " MB"
          << Qt::endl;
    // 1 when any crawl of any round had a problem; the goals do not count.
    return status;
}

// The generated site over HTTP/1.1 and over HTTPS (HTTP/2, whose header
// compression shrinks a 304 most), then a real site when it is installed.
int benchRefresh(const CliBenchOptions &options, const QString &workDir, int pageCount)
{
    out() << Qt::endl << "Store: generating a site of " << pageCount << " pages" << Qt::endl;
    // Same rule as benchScale: an hour plus 10 ms a page for each crawl.
    const int timeoutMs = 60 * minuteMs + pageCount * 10;
    // A cap of twice the pages, so every crawl of a generated site covers it whole, as
    // Expected::of is told.
    const QStringList max{QStringLiteral("--max"), QString::number(2 * pageCount)};
    int status = 0;
    {
        const QString root = workDir + QStringLiteral("/site-refresh");
        // The folder is removed before generation, so pages from an earlier size cannot remain
        // under it.
        QDir(root).removeRecursively();
        const GeneratedSite site = relativeSite(root, pageCount, QStringLiteral("http"));
        const QString address = QStringLiteral("http://%1/").arg(host);
        BenchServer server;
        const QString problem = server.start(root, workDir, 0);
        if (!problem.isEmpty()) {
            out() << "  !!! " << problem << Qt::endl;
            // A failed start ends the whole section with 1, and the HTTPS and documentation crawls
            // do not run.
            return 1;
        }
        // Statuses are combined with |=, so any part that failed makes the result 1.
        status |= benchRefreshOf(options, workDir, server,
                                 {QStringLiteral("a %1-page generated site over HTTP/1.1 on plain loopback").arg(pageCount),
                                  address, max, Expected::of(site, address, 2 * pageCount)},
                                 timeoutMs);
    }
    TestCertificates certificates;
    const QString made = certificates.make();
    // Failing to make certificates skips only this part; it does not set the status.
    if (made.isEmpty()) {
        const QString root = workDir + QStringLiteral("/site-refresh-https");
        QDir(root).removeRecursively();
        const GeneratedSite site = relativeSite(root, pageCount, QStringLiteral("https"));
        const QString address = QStringLiteral("https://%1/").arg(host);
        BenchServer server;
        // This part runs only on TLSv1.3.
        const QString problem = server.start(root, workDir, 0, &certificates, QStringLiteral("TLSv1.3"));
        if (!problem.isEmpty()) {
            out() << "  !!! " << problem << Qt::endl;
            return 1;
        }
        status |= benchRefreshOf(options, workDir, server,
                                 {QStringLiteral("the same site over HTTPS (HTTP/2) on plain loopback"), address,
                                  max + QStringList{QStringLiteral("--ca-file"), certificates.caFile()},
                                  Expected::of(site, address, 2 * pageCount)},
                                 timeoutMs);
    } else {
        out() << Qt::endl << "Store over HTTPS: skipped: " << made << Qt::endl;
    }
    // Debian's Python documentation: pages of a real size, as nginx serves
    // them with the system's content types.
    const QString pythonDocs = QStringLiteral("/usr/share/doc/python3.11/html");
    // The test uses index.html as the sign that the documentation is installed.
    if (QFile::exists(pythonDocs + QStringLiteral("/index.html"))) {
        BenchServer server;
        // Replaces the generated site's lines with a default type and adds the system's MIME types
        // to the http block.
        const QString problem = server.start(pythonDocs, workDir, 0, nullptr, QString(),
                                             QStringLiteral("    default_type application/octet-stream;\n"),
                                             QStringLiteral("  include /etc/nginx/mime.types;\n"));
        if (!problem.isEmpty()) {
            out() << "  !!! " << problem << Qt::endl;
            return 1;
        }
        // No extra options, so the CLI's default cap applies; Expected{-1, -1} skips the row and
        // page checks on the plain crawl.
        status |= benchRefreshOf(options, workDir, server,
                                 {QStringLiteral("Debian's Python documentation (python3.11-doc) over HTTP/1.1"),
                                  QStringLiteral("http://%1/").arg(host), QStringList(), Expected{-1, -1}},
                                 timeoutMs);
    } else {
        out() << Qt::endl << "Store on the Python documentation: skipped: python3.11-doc is not installed" << Qt::endl;
    }
    return status;
}

} // namespace

int runCliBenchmarks(const CliBenchOptions &options)
{
    // Missing binaries skip the whole section with status 0; wget2 is not part of this check.
    if (!QFile::exists(cliProgram) || !QFile::exists(wgetProgram)) {
        out() << Qt::endl
              << "cartolle-cli crawls: skipped: they need " << cliProgram << " and " << wgetProgram << Qt::endl;
        return 0;
    }
    // Every site, log and store lives here, and QTemporaryDir removes the folder when work goes
    // out of scope.
    QTemporaryDir work;
    if (!work.isValid()) {
        out() << "cartolle-cli crawls: no temporary folder" << Qt::endl;
        return 1;
    }
    int status = 0;
    // An empty list of round trips skips both the HTTP and the HTTPS comparisons.
    if (!options.roundTripsMs.isEmpty()) {
        status |= benchRoundTrips(options, work.path());
        status |= benchHttps(options, work.path());
    }
    // A scalePages of 0 or below means no scale run.
    if (options.scalePages > 0)
        status |= benchScale(options, work.path());
    // One refresh run per requested size, each generating its own site.
    for (int pages : options.refreshPages)
        status |= benchRefresh(options, work.path(), pages);
    // 0 only when every section that ran returned 0.
    return status;
}
