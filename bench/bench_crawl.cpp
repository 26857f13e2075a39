// Prints how fast the window crawls a whole site served by nginx on
// 127.0.0.1, next to wget --spider -r crawling the same site in the same
// run, and how much memory a crawl takes as the site grows.
//
// Usage: bench_crawl [--crawl-sizes=1000,5000] [--crawl-rounds=5]
//
// It needs port 80 of its own, so it starts itself again inside a private
// network namespace (tests/run-in-netns.sh). Every crawl of the window runs
// in a child process of this program, so that the child's peak resident size
// is the crawl's alone; a child that only opens the window gives the
// baseline. Other arguments are ignored: bench/run.sh hands every benchmark
// the same ones.
//
// The window crawls twice a round: shown, painting its table as a user would
// watch it, and hidden, the crawl alone. Its time runs from Begin to
// "Sitemap Generation Completed"; wget's from its start to its exit. wget
// --spider asks HEAD and then GET for every page that is there, so both
// pages (addresses) and requests are counted.
//
// The children are this program started as
//   bench_crawl --window-child RESULT-FILE shown|hidden   (open the window only)
//   bench_crawl --crawl-child RESULT-FILE shown|hidden    (crawl 127.0.0.1)
// To profile the crawls, name a wrapper for them, e.g.
//   BENCH_CRAWL_WRAPPER="/usr/bin/valgrind --tool=callgrind" bench_crawl --crawl-sizes=300 --crawl-rounds=1

#include "support/crawlharness.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"
#include "web/cwebsocket.h"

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
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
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

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString selfPath()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? QString::fromLocal8Bit(buffer, length) : QString();
}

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

    using Orv::RaVar::Web::CWebSocket;
    quint64 answered = 0;
    quint64 failed = 0;
    QObject::connect(harness.fetcher, &CWebSocket::dataRetrieved, &application, [&answered] { ++answered; });
    QObject::connect(harness.fetcher, &CWebSocket::dataRetrievalError, &application, [&failed] { ++failed; });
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
        QStringLiteral("answered %1").arg(answered),
        QStringLiteral("failed %1").arg(failed),
        QStringLiteral("paints %1").arg(tablePaints.paints),
    };
    return writeResult(resultFile, lines, harness.table) ? 0 : 4;
}

// ---- The parent: children with their peak memory ---------------------------

struct ChildRun
{
    QString problem;   // empty when the child ran and was waited for
    int exitCode = -1; // -1 when it ended by a signal
    qint64 nanoseconds = 0;
    long peakKb = 0;   // VmHWM of the child as it exits
};

long highWaterKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs program with arguments, its standard output and error sent to
// outputFile (or /dev/null), and kills it after timeoutMs.
//
// The child's peak resident size is its VmHWM, read while it is held at its
// exit as a traced child. ru_maxrss from wait4 would not do: a program
// started by fork and exec inherits the high-water mark of the process it
// was forked from, so every child would look at least as big as this one.
ChildRun runChild(const QString &program, const QStringList &arguments, const QString &outputFile,
                  int timeoutMs)
{
    ChildRun run;
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray output = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.problem = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(strerror(errno)));
        return run;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(125);
        ::close(fd);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
            ::_exit(126);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }

    // A watchdog, so that no child outlives its time.
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool killed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished; })) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });

    int status = 0;
    bool started = false;
    for (;;) {
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            run.problem = QStringLiteral("cannot wait for %1").arg(program);
            break;
        }
        if (!WIFSTOPPED(status))
            break;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        int forward = 0;
        if (!started && signal == SIGTRAP) {
            // Stopped at the exec: from here on, stop once more as it exits.
            // A program that starts another (a wrapper) stops at that exec too.
            started = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            run.peakKb = highWaterKb(pid);
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
        } else {
            forward = signal;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(quintptr(forward)));
    }
    run.nanoseconds = clock.nsecsElapsed();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    ended.notify_one();
    watchdog.join();

    if (!run.problem.isEmpty())
        return run;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (killed)
        run.problem = QStringLiteral("%1 did not finish in %2 s").arg(program).arg(timeoutMs / 1000);
    else if (run.exitCode == 125 || run.exitCode == 126 || run.exitCode == 127)
        run.problem = QStringLiteral("cannot start %1 as a traced child").arg(program);
    return run;
}

struct WindowRun
{
    QString problem;
    QString mismatch;  // empty when the table is the expected one
    bool done = false;
    qint64 nanoseconds = 0;
    quint64 answered = 0;
    quint64 failed = 0;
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
        else if (key == QLatin1String("answered"))
            result.answered = quint64(value);
        else if (key == QLatin1String("failed"))
            result.failed = quint64(value);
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

double seconds(qint64 nanoseconds)
{
    return nanoseconds / 1e9;
}

double perSecond(double count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? count / seconds(nanoseconds) : 0;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString mb(long kilobytes)
{
    return fixed(kilobytes / 1024.0, 1);
}

QString cell(const QString &text, int width)
{
    return text.rightJustified(width);
}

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
    const int fetches = int(run.answered + run.failed);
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

// One line of a table: the first column left-aligned, the others right-aligned.
void printRow(const QStringList &cells, const QVector<int> &widths)
{
    QStringList padded;
    for (int i = 0; i < cells.size(); ++i)
        padded.append(i == 0 ? cells.at(i).leftJustified(widths.at(i)) : cells.at(i).rightJustified(widths.at(i)));
    out() << "  " << padded.join(QStringLiteral(" | ")) << Qt::endl;
}

void printRule(const QVector<int> &widths)
{
    QStringList dashes;
    for (int width : widths)
        dashes.append(QString(width, QLatin1Char('-')));
    out() << "  " << dashes.join(QStringLiteral("-+-")) << Qt::endl;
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

QVector<int> parseSizes(const QString &text)
{
    QVector<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.toInt(&ok);
        if (ok && size > 0)
            sizes.append(size);
    }
    return sizes;
}

int runBenchmark(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QVector<int> sizes{1000, 5000};
    int rounds = 5;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--crawl-sizes="))) {
            const QVector<int> parsed = parseSizes(argument.section(QLatin1Char('='), 1));
            if (!parsed.isEmpty())
                sizes = parsed;
        } else if (argument.startsWith(QLatin1String("--crawl-rounds="))) {
            rounds = qMax(1, argument.section(QLatin1Char('='), 1).toInt());
        }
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
    if (status != 0)
        out() << Qt::endl
              << "!!! bench_crawl: a crawl failed or its table was not the expected one (MISMATCH above)"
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
