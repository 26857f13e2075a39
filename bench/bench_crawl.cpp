// Prints how fast the window crawls a whole site served by nginx on
// 127.0.0.1, next to wget --spider -r crawling the same site in the same
// run, and how much memory a crawl takes as the site grows; then how
// cartolle-cli does next to wget -r --delete-after: at several network round
// trips, over HTTPS, and on a large site (clicrawls.cpp).
//
// Usage: bench_crawl [--crawl-sizes=1000,5000] [--crawl-rounds=5]
//                    [--rtt-ms=0,20] [--cli-pages=1000] [--cli-rounds=1]
//                    [--scale-pages=N] [--refresh-pages=10000]
//
//   --crawl-sizes, --crawl-rounds  the window's crawls: the sites' pages and
//                                  the rounds; an empty list skips them
//   --rtt-ms       the round trips, in milliseconds, at which wget -r,
//                  wget2 -r, cartolle-cli --connections 1 and cartolle-cli
//                  with its defaults crawl a --cli-pages site over HTTP, and
//                  cartolle-cli with and without TLS session resumption (and
//                  wget and wget2) over HTTPS, with nginx speaking TLS 1.2
//                  and then TLS 1.3 (a site of more than 5,000 pages is
//                  crawled whole, cartolle-cli told --max); 0 is plain
//                  loopback, above 0 a proxy on a thread of this program
//                  (latencyproxy.h) stands in front of nginx and delays the
//                  traffic as a network would; an empty list skips them
//   --cli-rounds   rounds of those crawls; each row shows the fastest
//   --scale-pages  a site of N pages (100000 takes a minute or two): its time
//                  and peak memory for cartolle-cli and wget, and
//                  cartolle-cli's peak at a tenth and at half of it, so that
//                  the growth a row shows; off unless asked for
//   --refresh-pages  sites of these many pages crawled three times a round
//                  (--cli-rounds): without a store, into a new --store, and
//                  again from it with nothing changed; bytes nginx sent
//                  (its access log) and seconds side by side
//
// A whole run with the defaults takes three or four minutes; the scale alone:
//   bench_crawl --crawl-sizes= --rtt-ms= --scale-pages=100000
//
// It needs ports 80 and 443 of its own, so it starts itself again inside a
// private network namespace (tests/run-in-netns.sh). Every crawl runs in a
// child process of this program, so that the child's peak resident size is
// the crawl's alone (childrun.h); a child that only opens the window gives
// the window's baseline, cartolle-cli --help and a crawl that holds one row
// give cartolle-cli's. Other arguments are ignored: bench/run.sh hands every
// benchmark the same ones.
//
// The window crawls twice a round: shown, painting its table as a user would
// watch it, and hidden, the crawl alone. Its time runs from Begin to
// "Sitemap Generation Completed"; wget's from its start to its exit. wget
// --spider asks HEAD and then GET for every page that is there, so both
// pages (addresses) and requests are counted. For cartolle-cli and wget -r a
// page is a request in nginx's access log, which also gives the connections
// and the TLS sessions resumed; the time runs from the program's start to
// its exit.
//
// The children are this program started as
//   bench_crawl --window-child RESULT-FILE shown|hidden   (open the window only)
//   bench_crawl --crawl-child RESULT-FILE shown|hidden    (crawl 127.0.0.1)
// To profile the window's crawls, name a wrapper for them, e.g.
//   BENCH_CRAWL_WRAPPER="/usr/bin/valgrind --tool=callgrind" bench_crawl --crawl-sizes=300 --crawl-rounds=1

#include "childrun.h"
#include "clicrawls.h"
#include "figures.h"

#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

const QString host = QStringLiteral("127.0.0.1");
const QString frequency = QStringLiteral("Weekly");
constexpr int startHundredths = 100;
constexpr int linkLimit = 5000;
constexpr quint32 seed = 20240;
constexpr int crawlTimeoutMs = 10 * 60 * 1000;
const QString wgetProgram = QStringLiteral("/usr/bin/wget");

const char *const windowChildOption = "--window-child";
const char *const crawlChildOption = "--crawl-child";

// ---- The child: one window, one crawl ------------------------------------

// What a child reports through its result file: "key value" lines, then
// "rows" and the table, one tab-separated row a line. The rows go straight
// from the table to the file, so that reporting them adds nothing to the
// child's peak memory worth counting.
bool writeResult(const QString &fileName, const QStringList &lines, const QTableWidget *table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    for (const QString &line : lines)
        stream << line << '\n';
    stream << "rows\n";
    for (int row = 0; table && row < table->rowCount(); ++row) {
        for (int column = 0; column < 4; ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            stream << (column > 0 ? "\t" : "") << (item ? item->text() : QString());
        }
        stream << '\n';
    }
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

// Counts the paints of the URL table: a shown window repaints as the crawl
// adds rows, and that is where a shown crawl's time goes.
class PaintCounter : public QObject
{
public:
    using QObject::QObject;
    quint64 paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

int runWindowChild(int argc, char **argv, const QString &resultFile, bool crawl, bool shown)
{
    QApplication application(argc, argv);
    CrawlHarness harness;
    if (shown) {
        harness.window.show();
        if (!QTest::qWaitForWindowExposed(&harness.window))
            return 3;
    }
    QApplication::processEvents();
    if (!crawl)
        return writeResult(resultFile, {QStringLiteral("done 1")}, nullptr) ? 0 : 4;

    harness.priority->setCurrentText(QStringLiteral("1"));
    harness.frequency->setCurrentText(frequency);
    harness.linkLimit->setCurrentText(QString::number(linkLimit));

    // Pages as the crawl applies them: the window fetches with several
    // fetchers, so no one fetcher's signals count them all.
    quint64 pages = 0;
    harness.afterEachPage([&pages] { ++pages; });
    PaintCounter tablePaints;
    harness.table->viewport()->installEventFilter(&tablePaints);

    QElapsedTimer clock;
    clock.start();
    harness.beginCrawl(host);
    const bool done = harness.waitForCompletion(crawlTimeoutMs);
    const qint64 nanoseconds = clock.nsecsElapsed();

    const QStringList lines{
        QStringLiteral("done %1").arg(done ? 1 : 0),
        QStringLiteral("nanoseconds %1").arg(nanoseconds),
        QStringLiteral("pages %1").arg(pages),
        QStringLiteral("paints %1").arg(tablePaints.paints),
    };
    return writeResult(resultFile, lines, harness.table) ? 0 : 4;
}

// ---- The parent: the window's crawls, checked against the site ----------

struct WindowRun
{
    QString problem;
    QString mismatch;  // empty when the table is the expected one
    bool done = false;
    qint64 nanoseconds = 0;
    quint64 pages = 0;    // fetched and applied, answered or failed
    quint64 paints = 0;
    int rows = 0;
    long peakKb = 0;
};

WindowRun runWindow(const QString &workDir, bool crawl, bool shown, const QVector<TableRow> &expected)
{
    WindowRun result;
    const QString resultFile = workDir + QStringLiteral("/window-result.txt");
    const QString logFile = workDir + QStringLiteral("/window-output.txt");
    QFile::remove(resultFile);
    QStringList arguments{selfPath(), QString::fromLatin1(crawl ? crawlChildOption : windowChildOption),
                          resultFile, shown ? QStringLiteral("shown") : QStringLiteral("hidden")};
    // Under a profiler the figures are the profiler's.
    const QStringList wrapper = QProcess::splitCommand(qEnvironmentVariable("BENCH_CRAWL_WRAPPER"));
    if (crawl && !wrapper.isEmpty())
        arguments = wrapper + arguments;
    const ChildRun child = runChild(arguments.constFirst(), arguments.mid(1), logFile, crawlTimeoutMs + 60000);
    result.peakKb = child.peakKb;
    QFile log(logFile);
    const QString childOutput = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed()
                                                              : QString();
    if (!child.problem.isEmpty() || child.exitCode != 0) {
        result.problem = child.problem.isEmpty()
            ? QStringLiteral("the window's child exited with %1").arg(child.exitCode)
            : child.problem;
        if (!childOutput.isEmpty())
            result.problem += QStringLiteral(": ") + childOutput;
        return result;
    }

    QFile file(resultFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        result.problem = QStringLiteral("the window's child left no result");
        return result;
    }
    QTextStream stream(&file);
    QVector<TableRow> rows;
    bool inRows = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (inRows) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            rows.append(TableRow{cells.value(0), cells.value(1), cells.value(2), cells.value(3)});
            continue;
        }
        if (line == QLatin1String("rows")) {
            inRows = true;
            continue;
        }
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        const qint64 value = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        if (key == QLatin1String("done"))
            result.done = value == 1;
        else if (key == QLatin1String("nanoseconds"))
            result.nanoseconds = value;
        else if (key == QLatin1String("pages"))
            result.pages = quint64(value);
        else if (key == QLatin1String("paints"))
            result.paints = quint64(value);
    }
    result.rows = int(rows.size());
    if (!crawl)
        return result;

    if (!result.done)
        result.mismatch = QStringLiteral("the crawl did not complete");
    for (int i = 0; result.mismatch.isEmpty() && i < qMin(rows.size(), expected.size()); ++i) {
        if (!(rows.at(i) == expected.at(i)))
            result.mismatch = QStringLiteral("row %1 is (%2 | %3 | %4 | %5), expected (%6 | %7 | %8 | %9)")
                                  .arg(i)
                                  .arg(rows.at(i).url, rows.at(i).depth, rows.at(i).priority, rows.at(i).frequency,
                                       expected.at(i).url, expected.at(i).depth, expected.at(i).priority,
                                       expected.at(i).frequency);
    }
    if (result.mismatch.isEmpty() && rows.size() != expected.size())
        result.mismatch = QStringLiteral("%1 rows, expected %2").arg(rows.size()).arg(expected.size());
    return result;
}

struct WgetRun
{
    QString problem;
    qint64 nanoseconds = 0;
    int pages = 0;    // answered 200: a HEAD, then a GET for the links
    int broken = 0;   // answered 404 to the HEAD: nothing more asked
    long peakKb = 0;

    int addresses() const { return pages + broken; }
    int requests() const { return 2 * pages + broken; }
};

// wget --spider asks HEAD first and GETs only what is there and is HTML, a
// connection each; its -nv log names every address once, with "URL:" for an
// answered page and "broken link" for one that is not there.
WgetRun runWget(const QString &workDir)
{
    WgetRun result;
    const QString downloads = workDir + QStringLiteral("/wget");
    QDir(downloads).removeRecursively();
    QDir().mkpath(downloads);
    const QString logFile = workDir + QStringLiteral("/wget.log");
    // Its work files go to a folder of their own; one try and a time limit
    // keep every request bounded.
    const QStringList arguments{
        QStringLiteral("--spider"), QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("inf"),
        QStringLiteral("--no-http-keep-alive"), QStringLiteral("-nv"), QStringLiteral("-e"),
        QStringLiteral("robots=off"), QStringLiteral("--tries=1"), QStringLiteral("--timeout=25"),
        QStringLiteral("-P"), downloads, QStringLiteral("-o"), logFile, QStringLiteral("http://%1/").arg(host)};
    const ChildRun child = runChild(wgetProgram, arguments, QString(), crawlTimeoutMs);
    result.nanoseconds = child.nanoseconds;
    result.peakKb = child.peakKb;
    // 8: some addresses answered with an error, as the site's broken links do.
    if (!child.problem.isEmpty() || (child.exitCode != 0 && child.exitCode != 8)) {
        result.problem = child.problem.isEmpty() ? QStringLiteral("wget exited with %1").arg(child.exitCode)
                                                 : child.problem;
        return result;
    }
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) {
        result.problem = QStringLiteral("wget left no log");
        return result;
    }
    static const QRegularExpression answered(QStringLiteral("^\\S+ \\S+ URL:"));
    while (!log.atEnd()) {
        const QString line = QString::fromLocal8Bit(log.readLine());
        if (answered.match(line).hasMatch())
            ++result.pages;
        else if (line.startsWith(QLatin1String("Remote file does not exist -- broken link")))
            ++result.broken;
    }
    return result;
}

// ---- Figures --------------------------------------------------------------

// The window crawls shown (painting as a user would see it) and hidden (the
// crawl alone); wget crawls once a round.
enum Crawler { Shown, Hidden, Wget, CrawlerCount };

const char *crawlerName(int crawler)
{
    switch (crawler) {
    case Shown:
        return "window, shown";
    case Hidden:
        return "window, hidden";
    default:
        return "wget --spider";
    }
}

// One crawl's figures: for the window a page is a fetch (one GET); for wget
// an address checked (a HEAD, then a GET if it is there).
struct Crawl
{
    qint64 nanoseconds = 0;
    int pages = 0;
    int requests = 0;
    int rows = -1;
    long peakKb = 0;
    int tablePaints = -1;

    double pagesPerSecond() const { return perSecond(pages, nanoseconds); }
    double requestsPerSecond() const { return perSecond(requests, nanoseconds); }
};

struct SizeResult
{
    int pageCount = 0;
    int expectedRows = 0;
    Crawl crawls[CrawlerCount]; // the fastest round; the largest peak of the rounds
    int mismatches[CrawlerCount] = {};
    QString problem;
};

Crawl fromWindow(const WindowRun &run)
{
    const int fetches = int(run.pages);
    return Crawl{run.nanoseconds, fetches, fetches, run.rows, run.peakKb, int(run.paints)};
}

Crawl fromWget(const WgetRun &run)
{
    return Crawl{run.nanoseconds, run.addresses(), run.requests(), -1, run.peakKb};
}

SizeResult benchSite(int pageCount, int rounds)
{
    SizeResult result;
    result.pageCount = pageCount;
    QTemporaryDir work;
    if (!work.isValid()) {
        result.problem = QStringLiteral("no temporary folder");
        return result;
    }
    const QString root = work.path() + QStringLiteral("/site");
    const GeneratedSite site = GeneratedSite::generate(root, pageCount, host, seed);
    const QVector<TableRow> expected = site.expectedCrawl(startHundredths, frequency, linkLimit);
    result.expectedRows = int(expected.size());

    NginxServer nginx;
    const QString problem = nginx.start({{root, 80, {}, {}, GeneratedSite::serverConfig()}});
    if (!problem.isEmpty()) {
        result.problem = problem;
        return result;
    }

    out() << Qt::endl << pageCount << " pages (" << expected.size() << " rows expected), " << rounds
          << (rounds == 1 ? " round" : " rounds") << Qt::endl;
    QVector<Crawl> runs[CrawlerCount];
    for (int round = 1; round <= rounds; ++round) {
        for (int crawler = Shown; crawler < CrawlerCount; ++crawler) {
            Crawl crawl;
            if (crawler == Wget) {
                const WgetRun wget = runWget(work.path());
                if (!wget.problem.isEmpty()) {
                    result.problem = wget.problem;
                    return result;
                }
                crawl = fromWget(wget);
            } else {
                const WindowRun window = runWindow(work.path(), true, crawler == Shown, expected);
                if (!window.problem.isEmpty()) {
                    result.problem = window.problem;
                    return result;
                }
                if (!window.mismatch.isEmpty()) {
                    ++result.mismatches[crawler];
                    out() << "  !!! MISMATCH !!! " << crawlerName(crawler)
                          << ": the table is not the expected crawl: " << window.mismatch << Qt::endl;
                }
                crawl = fromWindow(window);
            }
            out() << "  round " << round << "  " << QString::fromLatin1(crawlerName(crawler)).leftJustified(15)
                  << cell(QString::number(crawl.pages), 6) << " pages " << cell(QString::number(crawl.requests), 6)
                  << " requests " << cell(fixed(seconds(crawl.nanoseconds), 3), 7) << " s "
                  << cell(fixed(crawl.pagesPerSecond(), 0), 6) << " pages/s  peak " << mb(crawl.peakKb) << " MB";
            if (crawl.tablePaints >= 0)
                out() << "  " << crawl.tablePaints << " table paints";
            out() << Qt::endl;
            runs[crawler].append(crawl);
        }
    }
    for (int crawler = Shown; crawler < CrawlerCount; ++crawler) {
        Crawl &summary = result.crawls[crawler];
        // The fastest round: the machine's other work only ever adds time.
        summary = *std::min_element(runs[crawler].cbegin(), runs[crawler].cend(),
                                    [](const Crawl &a, const Crawl &b) { return a.nanoseconds < b.nanoseconds; });
        for (const Crawl &crawl : std::as_const(runs[crawler]))
            summary.peakKb = std::max(summary.peakKb, crawl.peakKb);
    }
    return result;
}

QString crawlerLabel(int pageCount, int crawler)
{
    return QStringLiteral("%1 pages, %2").arg(pageCount).arg(QString::fromLatin1(crawlerName(crawler)));
}

void printSummary(const QVector<SizeResult> &results, const long baselineKb[2], int rounds)
{
    out() << Qt::endl
          << "Whole-site crawls of nginx on 127.0.0.1:80, a new connection for every request, link limit "
          << linkLimit << ", " << qEnvironmentVariable("QT_QPA_PLATFORM") << " platform, best of " << rounds
          << (rounds == 1 ? " round" : " rounds") << Qt::endl
          << "  window: a page is a fetch (one HTTP/1.0 GET); wget --spider -r: a page is an address"
             " checked (HEAD, then GET if it is there)"
          << Qt::endl
          << Qt::endl;
    const QVector<int> speedWidths{27, 6, 8, 6, 7, 10, 5, 8, 12, 12};
    printRow({QStringLiteral("site, crawler"), QStringLiteral("pages"), QStringLiteral("requests"),
              QStringLiteral("wall s"), QStringLiteral("pages/s"), QStringLiteral("requests/s"),
              QStringLiteral("rows"), QStringLiteral("table"), QStringLiteral("table paints"),
              QStringLiteral("pages/s/wget")},
             speedWidths);
    printRule(speedWidths);
    for (const SizeResult &size : results) {
        if (!size.problem.isEmpty())
            continue;
        const Crawl &wget = size.crawls[Wget];
        for (int crawler = Shown; crawler < CrawlerCount; ++crawler) {
            const Crawl &crawl = size.crawls[crawler];
            const bool window = crawler != Wget;
            const QString none = QStringLiteral("-");
            printRow({crawlerLabel(size.pageCount, crawler), QString::number(crawl.pages),
                      QString::number(crawl.requests), fixed(seconds(crawl.nanoseconds), 3),
                      fixed(crawl.pagesPerSecond(), 0), fixed(crawl.requestsPerSecond(), 0),
                      window ? QString::number(crawl.rows) : none,
                      !window ? none
                          : size.mismatches[crawler] == 0 ? QStringLiteral("ok")
                                                          : QStringLiteral("MISMATCH"),
                      window ? QString::number(crawl.tablePaints) : none,
                      window ? fixed(crawl.pagesPerSecond() / wget.pagesPerSecond(), 2) : none},
                     speedWidths);
        }
    }

    out() << Qt::endl
          << "Peak resident memory: VmHWM of the child process as it exits, largest of the rounds" << Qt::endl
          << Qt::endl;
    // Linear growth shows as the same KB a row from one site size to the next.
    const QVector<int> memoryWidths{27, 5, 7, 18, 8, 19};
    printRow({QStringLiteral("site, crawler"), QStringLiteral("rows"), QStringLiteral("peak MB"),
              QStringLiteral("over the window MB"), QStringLiteral("KB a row"),
              QStringLiteral("KB a row added")},
             memoryWidths);
    printRule(memoryWidths);
    const QString none = QStringLiteral("-");
    for (int crawler = Shown; crawler <= Hidden; ++crawler)
        printRow({QStringLiteral("window opened, ") + QString::fromLatin1(crawler == Shown ? "shown" : "hidden"),
                  QStringLiteral("0"), mb(baselineKb[crawler]), none, none, none},
                 memoryWidths);
    for (int crawler = Shown; crawler < CrawlerCount; ++crawler) {
        const Crawl *smaller = nullptr;
        for (const SizeResult &size : results) {
            if (!size.problem.isEmpty())
                continue;
            const Crawl &crawl = size.crawls[crawler];
            if (crawler == Wget) {
                printRow({crawlerLabel(size.pageCount, crawler), none, mb(crawl.peakKb), none, none, none},
                         memoryWidths);
                continue;
            }
            const long growth = crawl.peakKb - baselineKb[crawler];
            const bool added = smaller && crawl.rows > smaller->rows;
            printRow({crawlerLabel(size.pageCount, crawler), QString::number(crawl.rows), mb(crawl.peakKb),
                      mb(growth), crawl.rows > 0 ? fixed(double(growth) / crawl.rows, 2) : none,
                      added ? fixed(double(crawl.peakKb - smaller->peakKb) / (crawl.rows - smaller->rows), 2)
                                  + QStringLiteral(" (from %1)").arg(smaller->rows)
                            : none},
                     memoryWidths);
            smaller = &crawl;
        }
    }
}

// The whole numbers from least to most in a comma-separated list.
QVector<int> parseNumbers(const QString &text, int least, int most)
{
    QVector<int> numbers;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (ok && number >= least && number <= most)
            numbers.append(number);
    }
    return numbers;
}

// The window's crawls of each size, and its memory next to the opened window's.
int benchWindow(const QVector<int> &sizes, int rounds)
{
    QTemporaryDir work;
    long baselineKb[2] = {0, 0};
    for (int crawler = Shown; crawler <= Hidden; ++crawler) {
        const WindowRun baseline = runWindow(work.path(), false, crawler == Shown, {});
        if (!baseline.problem.isEmpty()) {
            out() << "bench_crawl: " << baseline.problem << Qt::endl;
            return 1;
        }
        baselineKb[crawler] = baseline.peakKb;
    }

    QVector<SizeResult> results;
    int status = 0;
    for (int pageCount : sizes) {
        results.append(benchSite(pageCount, rounds));
        if (!results.constLast().problem.isEmpty()) {
            out() << "  " << pageCount << " pages: " << results.constLast().problem << Qt::endl;
            status = 1;
        }
        for (int mismatches : results.constLast().mismatches)
            status = mismatches > 0 ? 1 : status;
    }
    printSummary(results, baselineKb, rounds);
    return status;
}

int runBenchmark(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QVector<int> sizes{1000, 5000};
    int rounds = 5;
    CliBenchOptions cli;
    cli.roundTripsMs = {0, 20};
    cli.refreshPages = {10000};
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        const QString value = argument.section(QLatin1Char('='), 1);
        if (argument.startsWith(QLatin1String("--crawl-sizes=")))
            sizes = parseNumbers(value, 1, 1000000);
        else if (argument.startsWith(QLatin1String("--crawl-rounds=")))
            rounds = qMax(1, value.toInt());
        else if (argument.startsWith(QLatin1String("--rtt-ms=")))
            cli.roundTripsMs = parseNumbers(value, 0, 1000);
        else if (argument.startsWith(QLatin1String("--cli-pages=")))
            cli.pageCount = qBound(1, value.toInt(), 100000);
        else if (argument.startsWith(QLatin1String("--cli-rounds=")))
            cli.rounds = qMax(1, value.toInt());
        else if (argument.startsWith(QLatin1String("--scale-pages=")))
            cli.scalePages = qBound(0, value.toInt(), 500000);
        else if (argument.startsWith(QLatin1String("--refresh-pages=")))
            cli.refreshPages = parseNumbers(value, 1, 500000);
    }

    const QString problem = networkNamespaceProblem();
    if (!problem.isEmpty()) {
        out() << "bench_crawl: skipped: " << problem << Qt::endl;
        return 0;
    }
    if (NginxServer::executable().isEmpty() || !QFile::exists(wgetProgram)) {
        out() << "bench_crawl: skipped: it needs nginx and " << wgetProgram << Qt::endl;
        return 0;
    }

    int status = sizes.isEmpty() ? 0 : benchWindow(sizes, rounds);
    if (runCliBenchmarks(cli) != 0)
        status = 1;
    if (status != 0)
        out() << Qt::endl
              << "!!! bench_crawl: a crawl failed or did not find the site it should have (MISMATCH or !!! above)"
              << Qt::endl;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (argc >= 4 && qstrcmp(argv[1], windowChildOption) == 0)
        return runWindowChild(argc, argv, QString::fromLocal8Bit(argv[2]), false, qstrcmp(argv[3], "shown") == 0);
    if (argc >= 4 && qstrcmp(argv[1], crawlChildOption) == 0)
        return runWindowChild(argc, argv, QString::fromLocal8Bit(argv[2]), true, qstrcmp(argv[3], "shown") == 0);

    // Port 80 of our own: start again inside a private network namespace,
    // unless this already is one or none can be made (the script says why).
    if (qEnvironmentVariableIsEmpty("CARTOLLE_IN_NETNS")
        && qEnvironmentVariableIsEmpty("CARTOLLE_NETNS_PROBLEM")) {
        const QByteArray script = QByteArray(CARTOLLE_SOURCE_DIR) + "/tests/run-in-netns.sh";
        const QByteArray self = QFile::encodeName(selfPath());
        std::vector<char *> arguments{const_cast<char *>(script.constData()),
                                      const_cast<char *>(self.constData())};
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execv(script.constData(), arguments.data());
        std::fprintf(stderr, "bench_crawl: cannot run %s\n", script.constData());
        return 1;
    }
    return runBenchmark(argc, argv);
}
