// The two HTTP client libraries the crawl could be built on, side by side in
// one run: libcurl's multi interface (web/httpclient.cpp, what the crawl
// uses) and Qt's QNetworkAccessManager. Each fetches the same pages of a
// generated site from nginx on 127.0.0.1 with the same number of requests in
// flight, over plain HTTP/1.1 and over HTTPS (HTTP/2 where the library
// speaks it), in a child process of its own so that its peak memory is its
// own; and each fetches a deflate bomb (a few hundred KB that inflate to
// 1 GiB) with the crawl's 15 MiB limit on what it keeps.
//
//   bench_httpclient [--pages=1000] [--in-flight=16] [--rounds=3]
//
// Run under callgrind, one child at a time, for instructions a page:
//   BENCH_HTTPCLIENT_WRAPPER="/usr/bin/valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.%p"
//       bench_httpclient --rounds=1
//
// It makes its own network namespace (tests/run-in-netns.sh), as the tests do.

#include "childrun.h"
#include "support/certificates.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"
#include "web/cwebsocket.h"
#include "web/httpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Measures two HTTP client stacks, libcurl's multi interface behind web/httpclient and
// QNetworkAccessManager, fetching the same pages from a local nginx, each in a child process so
// that its peak memory is its own. The parent generates a site and a deflated bomb, starts nginx
// on ports 80 and 443 with test certificates, lists the site's HTML files, and for each scheme and
// library runs the child for the given rounds, keeping the fastest run. A child is this program
// started with childOption; it reads the address list from a file, keeps a fixed number of
// requests in flight, and writes one line of figures that the parent parses. main first starts
// itself again through run-in-netns.sh unless the environment says it is already inside a
// namespace or that none can be made.
const char childOption[] = "--child";
// The cap on body bytes kept per answer; only the Qt path below reads against it, aborting a reply
// once it is reached.
constexpr qint64 answerLimit = 15 * 1024 * 1024;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Returns the rest of the first argument that begins with --name=, so "--pages=500" gives "500";
// without one, the fallback. Callers convert with toInt, so a value that is not a number becomes
// 0.
QString argumentValue(int argc, char **argv, const char *name, const QString &fallback)
{
    const QByteArray prefix = QByteArray("--") + name + '=';
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith(prefix))
            return QString::fromLocal8Bit(argv[i] + prefix.size());
    }
    return fallback;
}

// ---- The child: one library fetching a list of addresses ----------------

struct Fetched
{
    int pages = 0;    // answers with a 200 status
    int failed = 0;
    qint64 bytes = 0; // body bytes kept
};

// Makes inFlight fetchers that share one HttpClient; each fetcher takes the next address as soon
// as its last one answers or fails, and the event loop runs until no fetch is left running. The
// lambdas capture locals by reference, which holds because they only run inside exec() below.
Fetched fetchWithCurl(const QStringList &addresses, int inFlight, const QString &caFile)
{
    HttpClient client;
    client.setCaFile(caFile);
    Fetched fetched;
    qsizetype next = 0;
    int running = 0;
    std::vector<std::unique_ptr<Orv::RaVar::Web::CWebSocket>> fetchers;
    std::function<void(Orv::RaVar::Web::CWebSocket *)> startNext = [&](Orv::RaVar::Web::CWebSocket *fetcher) {
        // Once the list is used up, the fetcher stays idle and running is not raised, so the count
        // falls to zero as the last fetches end.
        if (next >= addresses.size())
            return;
        const QUrl url(addresses.at(next++));
        fetcher->setSecure(url.scheme() == QLatin1String("https"));
        fetcher->setHost(url.host());
        fetcher->setPort(url.port(fetcher->isSecure() ? 443 : 80));
        fetcher->setPath(url.path());
        ++running;
        fetcher->fetch();
    };
    for (int i = 0; i < inFlight; ++i) {
        auto fetcher = std::make_unique<Orv::RaVar::Web::CWebSocket>(nullptr, 0, &client);
        auto *raw = fetcher.get();
        // raw is the connection's context, so the connection ends when its fetcher is destroyed.
        QObject::connect(raw, &Orv::RaVar::Web::CWebSocket::dataRetrieved, raw, [&, raw] {
            --running;
            const QByteArray answer = raw->takeResponse();
            // The status is read from the start of the raw answer; an answer with another status
            // counts neither as a page nor as a failure.
            if (answer.startsWith("HTTP/1.1 200") || answer.startsWith("HTTP/2 200"))
                ++fetched.pages;
            // Body bytes are the answer less its header and the four bytes of the blank line: a
            // 120-byte answer whose header ends at index 80 adds 36.
            fetched.bytes += answer.size() - answer.indexOf("\r\n\r\n") - 4;
            // The next fetch starts before the zero check, so running reaches zero only when no
            // address is left.
            startNext(raw);
            if (running == 0)
                QCoreApplication::quit();
        });
        QObject::connect(raw, &Orv::RaVar::Web::CWebSocket::dataRetrievalError, raw, [&, raw] {
            --running;
            ++fetched.failed;
            startNext(raw);
            if (running == 0)
                QCoreApplication::quit();
        });
        fetchers.push_back(std::move(fetcher));
    }
    for (auto &fetcher : fetchers)
        startNext(fetcher.get());
    // With no address or no slot nothing starts, and exec() is skipped because nothing would ever
    // call quit().
    if (running > 0)
        QCoreApplication::exec();
    return fetched;
}

// Adds the CA file to the default SSL configuration before the manager exists, so that its HTTPS
// requests accept the test certificates; then keeps inFlight requests going, as the curl path
// does.
Fetched fetchWithQt(const QStringList &addresses, int inFlight, const QString &caFile)
{
    if (!caFile.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(caFile));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    QNetworkAccessManager manager;
    Fetched fetched;
    qsizetype next = 0;
    int running = 0;
    std::function<void()> startNext = [&] {
        if (next >= addresses.size())
            return;
        QNetworkRequest request(QUrl(addresses.at(next++)));
        // As the crawl would: redirects are its own, the body capped.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(25000);
        QNetworkReply *reply = manager.get(request);
        // Bounds what the reply buffers unread to 1 MiB, so an answer larger than that is held
        // back rather than collected in memory.
        reply->setReadBufferSize(1024 * 1024);
        ++running;
        // Shared by the two lambdas of one reply, so the count lives as long as either of them.
        auto kept = std::make_shared<qint64>(0);
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply, kept] {
            // Reads no more than the room left under the limit: with 100 KB left, at most 100 KB;
            // reaching the limit aborts the reply, which still ends in finished.
            const QByteArray chunk = reply->read(answerLimit - *kept);
            *kept += chunk.size();
            if (*kept >= answerLimit)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, kept] {
            --running;
            *kept += reply->readAll().size();
            // An aborted reply or one with any status but 200 counts as failed.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                ++fetched.pages;
            else
                ++fetched.failed;
            fetched.bytes += qMin(*kept, answerLimit);
            // deleteLater because this runs inside the reply's own signal.
            reply->deleteLater();
            startNext();
            if (running == 0)
                QCoreApplication::quit();
        });
    };
    for (int i = 0; i < inFlight; ++i)
        startNext();
    if (running > 0)
        QCoreApplication::exec();
    return fetched;
}

// --child LIBRARY RESULT-FILE LIST-FILE IN-FLIGHT CA-FILE
int runChildFetch(int argc, char **argv)
{
    // The arguments are argv[2] the library, argv[3] the result file, argv[4] the address list,
    // argv[5] the requests in flight and argv[6] the CA file; exit code 2 marks input or output it
    // could not use, which runOne reports as "exit 2".
    QCoreApplication application(argc, argv);
    if (argc < 7)
        return 2;
    const QString library = QString::fromLocal8Bit(argv[2]);
    QFile list(QString::fromLocal8Bit(argv[4]));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    // Empty lines are skipped, so a trailing newline adds no empty address.
    const QStringList addresses = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int inFlight = QByteArray(argv[5]).toInt();
    const QString caFile = QString::fromLocal8Bit(argv[6]);
    QElapsedTimer clock;
    clock.start();
    // Any library name other than "curl" runs the Qt path; the time includes setting up the
    // client.
    const Fetched fetched = library == QLatin1String("curl") ? fetchWithCurl(addresses, inFlight, caFile)
                                                              : fetchWithQt(addresses, inFlight, caFile);
    QFile result(QString::fromLocal8Bit(argv[3]));
    if (!result.open(QIODevice::WriteOnly))
        return 2;
    result.write(QByteArray::number(clock.nsecsElapsed()) + ' ' + QByteArray::number(fetched.pages) + ' '
                 + QByteArray::number(fetched.failed) + ' ' + QByteArray::number(fetched.bytes) + '\n');
    return 0;
}

// ---- The parent -------------------------------------------------------------

struct Run
{
    QString problem;
    qint64 nanoseconds = 0;
    int pages = 0;
    int failed = 0;
    qint64 bytes = 0;
    long peakKb = 0;
};

// Writes the address list to a file, runs the child on it and reads back its four figures; the
// peak resident size comes from runChild.
Run runOne(const QString &library, const QStringList &addresses, int inFlight, const QString &caFile,
           const QString &workDir)
{
    Run run;
    const QString listFile = workDir + QStringLiteral("/addresses.txt");
    QFile list(listFile);
    // A Run built from a problem alone keeps zero for every figure.
    if (!list.open(QIODevice::WriteOnly))
        return Run{QStringLiteral("cannot write the address list")};
    list.write(addresses.join(QLatin1Char('\n')).toUtf8());
    list.close();
    const QString resultFile = workDir + QStringLiteral("/result.txt");
    QFile::remove(resultFile);

    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments{QString::fromLatin1(childOption), library, resultFile, listFile, QString::number(inFlight),
                          caFile};
    const QString wrapper = qEnvironmentVariable("BENCH_HTTPCLIENT_WRAPPER");
    // The wrapper is split at spaces with no quoting: "valgrind --tool=callgrind" runs valgrind
    // with --tool=callgrind, then this program's path and the child's arguments.
    if (!wrapper.isEmpty()) {
        QStringList words = wrapper.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        arguments.prepend(program);
        arguments = words.mid(1) + arguments;
        program = words.first();
    }
    const ChildRun child = runChild(program, arguments, workDir + QStringLiteral("/child.log"), 600000);
    run.peakKb = child.peakKb;
    if (!child.problem.isEmpty() || child.exitCode != 0)
        return Run{child.problem.isEmpty() ? QStringLiteral("exit %1").arg(child.exitCode) : child.problem};
    QFile result(resultFile);
    if (!result.open(QIODevice::ReadOnly))
        return Run{QStringLiteral("no result")};
    const QList<QByteArray> fields = result.readAll().trimmed().split(' ');
    // Exactly four space-separated fields, in the order the child writes them.
    if (fields.size() != 4)
        return Run{QStringLiteral("bad result")};
    run.nanoseconds = fields[0].toLongLong();
    run.pages = fields[1].toInt();
    run.failed = fields[2].toInt();
    run.bytes = fields[3].toLongLong();
    return run;
}

int runBenchmark(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int pageCount = argumentValue(argc, argv, "pages", QStringLiteral("1000")).toInt();
    const int inFlight = argumentValue(argc, argv, "in-flight", QStringLiteral("16")).toInt();
    const int rounds = argumentValue(argc, argv, "rounds", QStringLiteral("3")).toInt();

    QTemporaryDir work;
    TestCertificates certificates;
    QString problem = certificates.make();
    if (!problem.isEmpty()) {
        out() << "!!! " << problem << Qt::endl;
        return 1;
    }
    const QString root = work.filePath(QStringLiteral("site"));
    // A fixed seed, so every run and every round generates the same site.
    const GeneratedSite site = GeneratedSite::generate(root, pageCount, QStringLiteral("127.0.0.1"), 7,
                                                       QStringLiteral("http"), GeneratedSite::Links::RelativeOnly);
    // The bomb: 1 GiB of blanks, deflated.
    {
        QFile bomb(root + QStringLiteral("/bomb.html"));
        if (!bomb.open(QIODevice::WriteOnly))
            return 1;
        // qCompress puts a four-byte length before its zlib stream; dropping it leaves the zlib
        // stream that the deflate content encoding carries.
        bomb.write(qCompress(QByteArray(1024 * 1024 * 1024, ' '), 9).mid(4));
    }
    NginxServer nginx;
    // Both servers serve the same folder; only bomb.html gets the Content-Encoding header.
    problem = nginx.start(
        {{root, 80, {}, {}, QStringLiteral("    location = /bomb.html { add_header Content-Encoding deflate; }\n")},
         {root, 443, certificates.valid().certificateFile, certificates.valid().keyFile,
          QStringLiteral("    location = /bomb.html { add_header Content-Encoding deflate; }\n")}});
    if (!problem.isEmpty()) {
        out() << "!!! " << problem << Qt::endl;
        return 1;
    }

    Q_UNUSED(site);
    QStringList pages;
    // The pages are taken from the files on disk, without the bomb, and sorted so that both
    // libraries fetch them in the same order.
    QDirIterator files(root, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir(root).relativeFilePath(files.next());
        if (path != QLatin1String("bomb.html"))
            pages.append(path);
    }
    pages.sort();
    out() << pageCount << "-page generated site from nginx on 127.0.0.1, " << inFlight
          << " requests in flight, best of " << rounds << " rounds; each library in a child process" << Qt::endl
          << Qt::endl;
    out() << QStringLiteral("%1 %2 %3 %4 %5").arg(QStringLiteral("library").leftJustified(34), QStringLiteral("scheme").leftJustified(7),
                                                  QStringLiteral("pages").rightJustified(6), QStringLiteral("pages/s").rightJustified(8),
                                                  QStringLiteral("peak MB").rightJustified(8))
          << Qt::endl;
    int status = 0;
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        QStringList addresses;
        for (const QString &page : std::as_const(pages))
            addresses.append(scheme + QStringLiteral("://127.0.0.1/") + page);
        for (const QString &library : {QStringLiteral("curl"), QStringLiteral("qt")}) {
            Run best;
            // A failed round ends the rounds and is reported; otherwise the fastest round is kept,
            // a zero time in best meaning no round yet.
            for (int round = 0; round < rounds; ++round) {
                const Run run = runOne(library, addresses, inFlight, certificates.caFile(), work.path());
                if (!run.problem.isEmpty()) {
                    best = run;
                    break;
                }
                if (best.nanoseconds == 0 || run.nanoseconds < best.nanoseconds)
                    best = run;
            }
            const QString name = library == QLatin1String("curl") ? QStringLiteral("libcurl multi (web/httpclient)")
                                                                  : QStringLiteral("QNetworkAccessManager");
            if (!best.problem.isEmpty()) {
                out() << name.leftJustified(34) << " !!! " << best.problem << Qt::endl;
                status = 1;
                continue;
            }
            // Pages a second come from the fastest round: 1000 pages in 0.5 s give 2000.
            out() << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(name.leftJustified(34), scheme.leftJustified(7),
                              QString::number(best.pages).rightJustified(6),
                              QString::number(best.pages / (best.nanoseconds / 1e9), 'f', 0).rightJustified(8),
                              QString::number(best.peakKb / 1024.0, 'f', 1).rightJustified(8))
                  << Qt::endl;
        }
    }

    out() << Qt::endl << "A deflate bomb (" << QFileInfo(root + QStringLiteral("/bomb.html")).size() / 1024
          << " KB inflating to 1 GiB), the body kept up to 15 MiB" << Qt::endl;
    for (const QString &library : {QStringLiteral("curl"), QStringLiteral("qt")}) {
        // The bomb is fetched once over plain HTTP with one request in flight; a problem here is
        // printed but leaves the exit status as it is.
        const Run run = runOne(library, {QStringLiteral("http://127.0.0.1/bomb.html")}, 1, QString(), work.path());
        const QString name = library == QLatin1String("curl") ? QStringLiteral("libcurl multi (web/httpclient)")
                                                              : QStringLiteral("QNetworkAccessManager");
        out() << "  " << name.leftJustified(34)
              << (run.problem.isEmpty()
                      ? QStringLiteral("%1 s, %2 MiB kept, peak %3 MB")
                            .arg(run.nanoseconds / 1e9, 0, 'f', 2)
                            .arg(run.bytes / 1048576.0, 0, 'f', 1)
                            .arg(run.peakKb / 1024.0, 0, 'f', 1)
                      : QStringLiteral("!!! ") + run.problem)
              << Qt::endl;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // The child test comes first, so a child never starts itself again through the namespace
    // script.
    if (argc >= 2 && qstrcmp(argv[1], childOption) == 0)
        return runChildFetch(argc, argv);
    if (qEnvironmentVariableIsEmpty("CARTOLLE_IN_NETNS") && qEnvironmentVariableIsEmpty("CARTOLLE_NETNS_PROBLEM")) {
        const QByteArray script = QByteArray(CARTOLLE_SOURCE_DIR) + "/tests/run-in-netns.sh";
        char self[4096];
        // The running executable's path, one byte short of the buffer so that the terminator fits.
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0)
            return 1;
        self[length] = '\0';
        std::vector<char *> arguments{const_cast<char *>(script.constData()), self};
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execv(script.constData(), arguments.data());
        return 1;
    }
    return runBenchmark(argc, argv);
}
