// cartolle-cli run as a program against a real nginx (or a scripted server)
// on 127.0.0.1 port 80, inside the test's own network namespace: its exit
// statuses, what it prints, and its files held against the window's Save.

#include "sitemap/schemacheck.h"
#include "support/accesslog.h"
#include "support/crawlharness.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/scriptedserver.h"
#include "support/sitegenerator.h"
#include "support/sitemapfile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <signal.h>

namespace {

const QString host = QStringLiteral("127.0.0.1");
// The address each crawl starts from: the first loc of every sitemap here, and the prefix the
// index puts before each part's file name.
const QString startAddress = QStringLiteral("http://127.0.0.1/");

// What one run of the program did.
struct CliRun
{
    // False when the wait ran out and the child had to be killed; VERIFY_EXIT checks this before
    // it looks at the exit code.
    bool finished = false;
    // Starts as CrashExit with exitCode -1, so a CliRun that finishCli never filled in fails
    // VERIFY_EXIT.
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Text for failure messages: the exit code, a note when the run timed out, and both streams in
    // full.
    QString describe() const
    {
        return QStringLiteral("exit %1%2\nstdout: %3\nstderr: %4")
            .arg(exitCode)
            .arg(finished ? QString() : QStringLiteral(" (did not finish)"))
            .arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

// Starts the program; a test that must act while it runs waits on it itself.
void startCli(QProcess &process, const QStringList &arguments, const QString &folder)
{
    // CARTOLLE_CLI is a path fixed at build time; initTestCase checks that it is executable.
    process.setProgram(QStringLiteral(CARTOLLE_CLI));
    process.setArguments(arguments);
    // Each test passes its temporary output folder, so a file the program wrote relative to its
    // working directory would show up in entriesOf.
    process.setWorkingDirectory(folder);
    // start() returns at once; a failure to start is only seen later, through error() in
    // finishCli.
    process.start();
}

// Waits for a started program with the event loop running, so that a
// server in this process goes on answering it.
CliRun finishCli(QProcess &process, int timeoutMs = 180000)
{
    CliRun run;
    // A child that has already stopped skips the spy, which would otherwise wait for a finished
    // signal that was emitted earlier.
    if (process.state() != QProcess::NotRunning) {
        QSignalSpy finished(&process, &QProcess::finished);
        run.finished = finished.wait(timeoutMs);
    } else {
        // Already stopped: the run counts as finished only if it exited normally and did not fail
        // to start, so a missing binary is reported as not finished.
        run.finished = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart;
    }
    if (!run.finished) {
        // A timed-out child is killed and reaped so that the QProcess is not destroyed while it is
        // running; whatever it printed is still collected below.
        process.kill();
        process.waitForFinished();
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    // Both streams are read only after the child has stopped, so the test sees everything the
    // program printed.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The default folder is never used in this file: every call passes the case's own temporary
// folder.
CliRun runCli(const QStringList &arguments, const QString &folder = QDir::tempPath())
{
    QProcess process;
    startCli(process, arguments, folder);
    return finishCli(process);
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are listed too, sorted by name, so a leftover temporary or lock
    // file makes any comparison with an exact list fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

QStringList lines(const QByteArray &text)
{
    // Empty pieces are dropped, so a trailing newline adds no blank line; an expected message is
    // then matched as one whole line with contains().
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Serves a generated site on port 80; with a log, nginx writes there what it answered.
QString serveGeneratedSite(NginxServer &nginx, const QString &root, const QString &log = QString())
{
    // Without a log, nginx runs with the generated site's own server config and nothing else.
    QString config = GeneratedSite::serverConfig();
    if (!log.isEmpty()) {
        // The log format is declared at the http level, and the log that uses it goes inside the
        // server block.
        nginx.setHttpConfig(accessLogFormatConfig());
        config += accessLogConfig(log);
    }
    // Returns nginx's error text, which is empty when it started; every caller checks that before
    // running the program.
    return nginx.start({{root, 80, {}, {}, config}});
}

ScriptedServer::Script htmlAnswer(const QByteArray &body)
{
    // Content-Length is taken from the body's size, so the response is exactly framed: a 14-byte
    // body gets the header Content-Length: 14.
    return ScriptedServer::answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

bool anyContains(const QStringList &texts, const QString &text)
{
    // A substring match against any element, because an exclude text may be a folder or only part
    // of a file name.
    return std::any_of(texts.cbegin(), texts.cend(), [&text](const QString &each) { return each.contains(text); });
}

QStringList requestedUris(const QVector<LoggedRequest> &requests)
{
    QStringList uris;
    for (const LoggedRequest &request : requests)
        uris.append(QString::fromUtf8(request.uri));
    return uris;
}

} // namespace

// The do/while lets the macro act as a single statement after an if. The first check catches a run
// that timed out or crashed, so its exit code is never compared; both checks print describe() when
// they fail.
#define VERIFY_EXIT(run, status)                                                                   \
    do {                                                                                           \
        QVERIFY2((run).finished && (run).exitStatus == QProcess::NormalExit, qPrintable((run).describe())); \
        QVERIFY2((run).exitCode == (status), qPrintable((run).describe()));                        \
    } while (false)

// Each slot is one Qt Test case, most fed rows by a _data companion. Every case starts its own
// server on port 80 and drops it when the case ends, which frees the port for the next case.
class TestCliEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writesWhatTheWindowSaves_data();
    void writesWhatTheWindowSaves();
    void splitsIntoPartsAndAnIndex();
    void exitsOneWhenTheCrawlCannotStart_data();
    void exitsOneWhenTheCrawlCannotStart();
    void exitsTwoForBadArguments_data();
    void exitsTwoForBadArguments();
    void exitsThreeWhenNothingIsWritten_data();
    void exitsThreeWhenNothingIsWritten();
    void exitsOnInterruptWritingNothing_data();
    void exitsOnInterruptWritingNothing();
    void jsonSummaryAgreesWithTheFile();
    void excludeLeavesOutLinks_data();
    void excludeLeavesOutLinks();
    void stderrWithoutTerminal_data();
    void stderrWithoutTerminal();
};

void TestCliEndToEnd::initTestCase()
{
    // Both requirements are checked before any case binds port 80 on 127.0.0.1.
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
    // The program's path itself serves as the failure message.
    QVERIFY2(QFileInfo(QStringLiteral(CARTOLLE_CLI)).isExecutable(), CARTOLLE_CLI);
}

// Each row gives the program's options, then the same choices spelled as the window's controls
// show them: the frequency capitalised, and the link limit as the combo box's text.
void TestCliEndToEnd::writesWhatTheWindowSaves_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("linkLimit");

    // With no options, the program's file must equal what a window set to 1, Weekly, no filter and
    // 5000 saves.
    QTest::newRow("defaults") << QStringList() << "1" << "Weekly" << "" << "5000";
    QTest::newRow("priority 0.5, Daily, include /d1/")
        << QStringList{"--priority", "0.5", "--frequency", "daily", "--include", "/d1/"} << "0.5" << "Daily"
        << "/d1/" << "5000";
    // HOURLY in capitals checks that the program accepts the frequency in any case; the row above
    // uses lower case.
    QTest::newRow("60 links, priority 0.98, Hourly")
        << QStringList{"--max", "60", "--priority", "0.98", "--frequency", "HOURLY"} << "0.98" << "Hourly" << ""
        << "60";
}

void TestCliEndToEnd::writesWhatTheWindowSaves()
{
    QFETCH(QStringList, options);
    QFETCH(QString, priority);
    QFETCH(QString, frequency);
    QFETCH(QString, filter);
    QFETCH(QString, linkLimit);

    // nginx serves this tree for the whole case, so the program and the window both crawl the same
    // files.
    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 200, host, 17);
    NginxServer nginx;
    const QString problem = serveGeneratedSite(nginx, root.path());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QTemporaryDir out;
    const QString cliFile = out.filePath(QStringLiteral("cli.xml"));
    // The row's options are appended after the host, -o and the file.
    const CliRun run = runCli(QStringList{host, QStringLiteral("-o"), cliFile} + options, out.path());
    VERIFY_EXIT(run, 0);

    CrawlHarness crawl;
    crawl.priority->setCurrentText(priority);
    crawl.frequency->setCurrentText(frequency);
    // Each combo text is set and then read back, so a value the combo box refused fails here
    // instead of letting the window crawl with some other setting.
    crawl.linkLimit->setCurrentText(linkLimit);
    crawl.filter->setText(filter);
    QCOMPARE(crawl.priority->currentText(), priority);
    QCOMPARE(crawl.frequency->currentText(), frequency);
    QCOMPARE(crawl.linkLimit->currentText(), linkLimit);
    // The window crawls only after the program has finished, against the same nginx and the same
    // tree.
    crawl.beginCrawl(host);
    QVERIFY(crawl.waitForCompletion(120000));
    const QString windowFile = out.filePath(QStringLiteral("window.xml"));
    const QString saved = crawl.saveSitemap(windowFile);
    // saveSitemap reports a failure as text that begins with this prefix.
    QVERIFY2(!saved.startsWith(QLatin1String("Save failed:")), qPrintable(saved));

    const QByteArray cliBytes = readFile(cliFile);
    QVERIFY(!cliBytes.isEmpty());
    // Byte equality means the same locs in the same order, with the same values and formatting as
    // the window's Save.
    QCOMPARE(cliBytes, readFile(windowFile));
    // Nothing else appears in the folder: no temporary or leftover file beside the two sitemaps.
    QCOMPARE(entriesOf(out.path()), (QStringList{QStringLiteral("cli.xml"), QStringLiteral("window.xml")}));

    // The choices reached the file: the start page first, with its priority.
    const QStringList locs = sitemapLocs(cliFile);
    QVERIFY(locs.size() > 1);
    QCOMPARE(locs.constFirst(), startAddress);
    // The priority must appear exactly as given, so 0.98 must appear as <priority>0.98</priority>;
    // the frequency is written in lower case, so Hourly appears as
    // <changefreq>hourly</changefreq>.
    QVERIFY(cliBytes.contains("<priority>" + priority.toUtf8() + "</priority>"));
    QVERIFY(cliBytes.contains("<changefreq>" + frequency.toLower().toUtf8() + "</changefreq>"));
    // With an empty filter contains() is true for every loc, so for the rows without --include
    // this loop checks nothing.
    for (const QString &loc : locs)
        QVERIFY2(loc == startAddress || loc.contains(filter), qPrintable(loc));
    // The link limit is an upper bound on the number of saved locs.
    QVERIFY(locs.size() <= linkLimit.toInt());
    CARTOLLE_VERIFY_SITEMAP_SCHEMA(cliFile);
}

void TestCliEndToEnd::splitsIntoPartsAndAnIndex()
{
    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 300, host, 23);
    NginxServer nginx;
    const QString problem = serveGeneratedSite(nginx, root.path());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QTemporaryDir out;
    const QString whole = out.filePath(QStringLiteral("whole.xml"));
    const CliRun unsplit = runCli({host, QStringLiteral("-o"), whole}, out.path());
    VERIFY_EXIT(unsplit, 0);
    const QStringList wholeLocs = sitemapLocs(whole);
    // There are at least 251 locs. perFile below is n/3 rounded up, so 262 locs give 88 per file
    // and parts of 88, 88 and 86; for any n this large there are always three non-empty parts.
    QVERIFY2(wholeLocs.size() > 250, qPrintable(QString::number(wholeLocs.size())));

    // Three parts: two full ones and the rest.
    const int perFile = int((wholeLocs.size() + 2) / 3);
    // The index goes into its own subfolder so that entriesOf can require exactly the three parts
    // and the index there.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("split")));
    const QString folder = out.filePath(QStringLiteral("split"));
    const QString index = folder + QStringLiteral("/site.xml");
    // The parts take the index file's name with -1, -2 and -3 before the extension, as the listing
    // below requires.
    const CliRun split = runCli({host, QStringLiteral("-o"), index, QStringLiteral("--max-urls-per-file"),
                                 QString::number(perFile), QStringLiteral("--json")},
                                out.path());
    VERIFY_EXIT(split, 0);

    const QStringList parts{QStringLiteral("site-1.xml"), QStringLiteral("site-2.xml"), QStringLiteral("site-3.xml")};
    // Sorting by name puts site-1 to site-3 before site.xml.
    QCOMPARE(entriesOf(folder), (QStringList{parts.at(0), parts.at(1), parts.at(2), QStringLiteral("site.xml")}));

    // The index names each part at the crawl's start address.
    QStringList indexLocs;
    for (const QString &part : parts)
        indexLocs.append(startAddress + part);
    QCOMPARE(sitemapLocs(index), indexLocs);
    QVERIFY(readFile(index).contains("<sitemapindex"));
    CARTOLLE_VERIFY_SITEMAP_INDEX_SCHEMA(index);

    QStringList together;
    for (const QString &part : parts) {
        const QString path = folder + QLatin1Char('/') + part;
        const QStringList locs = sitemapLocs(path);
        QVERIFY2(!locs.isEmpty() && locs.size() <= perFile, qPrintable(part));
        together += locs;
        CARTOLLE_VERIFY_SITEMAP_SCHEMA(path);
    }
    // Joined in order, the parts equal the unsplit sitemap, so splitting neither drops, repeats
    // nor reorders a loc.
    QCOMPARE(together, wholeLocs);

    // The summary lists the parts, then the index written last.
    const QJsonObject summary = QJsonDocument::fromJson(split.out).object();
    // saved counts the locs across all three parts together.
    QCOMPARE(summary.value(QLatin1String("saved")).toInt(), wholeLocs.size());
    QStringList files;
    for (const QString &name : parts + QStringList{QStringLiteral("site.xml")})
        files.append(folder + QLatin1Char('/') + name);
    // files lists full paths in the order they were written: the three parts first, then the
    // index.
    QCOMPARE(summary.value(QLatin1String("files")).toVariant().toStringList(), files);
}

// Nothing listens on port 80 in these cases, so the first request is refused and the message names
// the address that failed.
void TestCliEndToEnd::exitsOneWhenTheCrawlCannotStart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("reason");

    // robots.txt is the first request; with --ignore-robots the failure moves to the start page
    // itself.
    QTest::newRow("robots.txt") << QStringList() << "Could not fetch http://127.0.0.1/robots.txt: Connection refused";
    QTest::newRow("start page, robots.txt ignored")
        << QStringList{"--ignore-robots"} << "Could not fetch http://127.0.0.1/: Connection refused";
}

void TestCliEndToEnd::exitsOneWhenTheCrawlCannotStart()
{
    QFETCH(QStringList, options);
    QFETCH(QString, reason);

    // Nothing listens on port 80.
    QTemporaryDir out;
    const CliRun run = runCli(QStringList{host, QStringLiteral("-o"), out.filePath(QStringLiteral("site.xml"))}
                                  + options,
                              out.path());
    // Exit 1 means the crawl could not begin: the reason goes to stderr, stdout stays empty and no
    // file is created.
    VERIFY_EXIT(run, 1);
    QVERIFY2(lines(run.err).contains(reason), qPrintable(run.describe()));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(entriesOf(out.path()), QStringList());
}

// Each row is a whole command line and the one stderr line it must produce.
void TestCliEndToEnd::exitsTwoForBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    using L = QStringList;
    // "@" stands for the test's empty output folder.
    QTest::newRow("unknown option") << L{"127.0.0.1", "-o", "@/s.xml", "--depth", "2"}
                                    << "Unknown option 'depth'.";
    // 0, a word and 1000001 all get the same message, which names the range 1 to 1000000 and
    // quotes the input.
    QTest::newRow("--max 0") << L{"127.0.0.1", "-o", "@/s.xml", "--max", "0"}
                             << "--max takes a whole number from 1 to 1000000, not \"0\".";
    QTest::newRow("--max abc") << L{"127.0.0.1", "-o", "@/s.xml", "--max", "abc"}
                               << "--max takes a whole number from 1 to 1000000, not \"abc\".";
    QTest::newRow("--max 1000001") << L{"127.0.0.1", "-o", "@/s.xml", "--max", "1000001"}
                                   << "--max takes a whole number from 1 to 1000000, not \"1000001\".";
    QTest::newRow("missing -o") << L{"127.0.0.1"} << "Name the sitemap file with -o FILE.";
    QTest::newRow("missing host") << L{"-o", "@/s.xml"} << "Name the site's host.";
    QTest::newRow("two hosts") << L{"127.0.0.1", "127.0.0.2", "-o", "@/s.xml"}
                               << "One host at a time: 127.0.0.1 127.0.0.2";
    QTest::newRow("--priority 2") << L{"127.0.0.1", "-o", "@/s.xml", "--priority", "2"}
                                  << "--priority takes a number from 0 to 1, not \"2\".";
    QTest::newRow("--frequency sometimes")
        << L{"127.0.0.1", "-o", "@/s.xml", "--frequency", "sometimes"}
        << "--frequency takes always, hourly, daily, weekly, monthly, yearly or never, not \"sometimes\".";
    // Both folder checks look at the output path's parent: a folder that does not exist and a
    // plain file named like a folder get different messages.
    QTest::newRow("output folder that does not exist") << L{"127.0.0.1", "-o", "@/missing/s.xml"}
                                                       << "The folder @/missing does not exist.";
    QTest::newRow("output folder that is a file") << L{"127.0.0.1", "-o", "@/file/s.xml"}
                                                  << "The folder @/file cannot be written to.";
    // A scheme with no host and a blank argument get different messages; both must exit 2.
    QTest::newRow("no host name") << L{"http://", "-o", "@/s.xml"} << "\"http://\" is not a host name";
    QTest::newRow("blank host") << L{"  ", "-o", "@/s.xml"} << "Type a host name first";
}

void TestCliEndToEnd::exitsTwoForBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);

    QTemporaryDir out;
    // A plain file named file serves as the parent in the row whose output folder is a file.
    QVERIFY(writeFile(out.filePath(QStringLiteral("file")), "not a folder\n"));
    // @ becomes the temporary folder in both the arguments and the expected message, so folder
    // paths inside messages match exactly.
    arguments.replaceInStrings(QStringLiteral("@"), out.path());
    reason.replace(QLatin1Char('@'), out.path());

    // A server that would answer: a refused command line never gets to ask it.
    ScriptedServer server;
    // A listening server that would answer 404; connectionCount below shows that the program
    // rejected the line without ever contacting the site.
    QVERIFY(server.listen(80));
    server.setScript(ScriptedServer::answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));

    const CliRun run = runCli(arguments, out.path());
    VERIFY_EXIT(run, 2);
    QVERIFY2(lines(run.err).contains(reason), qPrintable(run.describe()));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(server.connectionCount(), 0);
    // Only the helper file remains, so a rejected command line creates nothing.
    QCOMPARE(entriesOf(out.path()), QStringList{QStringLiteral("file")});
}

// Exit 3 covers crawls that run but end without writing: the target cannot be written, or no page
// qualified.
void TestCliEndToEnd::exitsThreeWhenNothingIsWritten_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("pages");
    QTest::addColumn<QString>("reason");

    // Tests run as root, who may write anywhere: the program keeps a file
    // whose owner write bit is off, as the window does.
    QTest::newRow("read-only file") << true << true << "The sitemap could not be saved to @: Permission denied";
    // The message states the rule a page must meet: a 2xx status and an HTML content type.
    QTest::newRow("no page answered") << false << false
                                      << "Nothing was written: no address answered as a page (2xx with an HTML "
                                         "content type).";
}

void TestCliEndToEnd::exitsThreeWhenNothingIsWritten()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, pages);
    QFETCH(QString, reason);

    QTemporaryDir root;
    if (pages)
        GeneratedSite::generate(root.path(), 30, host, 5);
    // Without pages "/" answers 403: a folder without index.html.
    NginxServer nginx;
    const QString problem = serveGeneratedSite(nginx, root.path());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("site.xml"));
    // An earlier sitemap that the failed run must leave byte for byte as it was.
    const QByteArray old = "<?xml version=\"1.0\"?>\n<!-- an earlier sitemap -->\n";
    QVERIFY(writeFile(path, old));
    // The read-only mode clears every write bit; the writable mode keeps the owner's write bit, so
    // only the no-page rule can stop the save.
    const QFile::Permissions mode = readOnly ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));

    const CliRun run = runCli({host, QStringLiteral("-o"), path}, out.path());
    VERIFY_EXIT(run, 3);
    reason.replace(QLatin1Char('@'), path);
    QVERIFY2(lines(run.err).contains(reason), qPrintable(run.describe()));
    QCOMPARE(readFile(path), old);
    // Every permission bit set above is still set after the run.
    QCOMPARE(QFileInfo(path).permissions() & mode, mode);
    QCOMPARE(entriesOf(out.path()), QStringList{QStringLiteral("site.xml")});
}

void TestCliEndToEnd::exitsOnInterruptWritingNothing_data()
{
    // The signal is carried as an int so that it can go through the data table.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("oldFile");

    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGINT over an earlier file") << int(SIGINT) << true;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
}

void TestCliEndToEnd::exitsOnInterruptWritingNothing()
{
    QFETCH(int, signal);
    QFETCH(bool, oldFile);

    // A site whose home page answers at once and whose other pages take a
    // minute, so that the crawl is surely under way when the signal comes.
    ScriptedServer server;
    QVERIFY(server.listen(80));
    // Requests are routed by their request line: robots.txt is missing, / links to two pages, and
    // every other path gets the slow answer.
    server.setRouter([](const QByteArray &request) {
        if (request.startsWith("GET /robots.txt "))
            return ScriptedServer::answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        if (request.startsWith("GET / "))
            return htmlAnswer("<html><a href=\"/a.html\">a</a> <a href=\"/b.html\">b</a></html>\n");
        ScriptedServer::Script slow;
        // The headers and <html> go out at once and the rest after 60000 ms, so the page is still
        // downloading when the signal arrives; Content-Length 14 counts the 6 bytes of <html> and
        // the 8 of </html> with its newline.
        slow.steps = {{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 14\r\n\r\n<html>", 0},
                      {"</html>\n", 60000}};
        return slow;
    });

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("site.xml"));
    const QByteArray old = "<!-- an earlier sitemap -->\n";
    if (oldFile)
        QVERIFY(writeFile(path, old));
    // A snapshot of the folder, so the run can be shown to add nothing, whether or not an earlier
    // file is there.
    const QStringList before = entriesOf(out.path());

    QProcess process;
    startCli(process, {host, QStringLiteral("-o"), path}, out.path());
    // waitForStarted is enough here; later waits go through qWaitFor so the in-process server
    // keeps answering.
    QVERIFY(process.waitForStarted());
    const auto askedForPage = [&server] {
        for (const QByteArray &request : server.requests()) {
            if (request.startsWith("GET /a.html "))
                return true;
        }
        return false;
    };
    // Once /a.html has been requested, robots.txt and / have been answered and a slow page is in
    // flight.
    QVERIFY(QTest::qWaitFor(askedForPage, 60000));
    // Still running, so the signal reaches a crawl in progress rather than a program that has
    // already exited.
    QCOMPARE(process.state(), QProcess::Running);
    // kill() is called directly because QProcess only offers terminate and kill, and SIGINT is
    // what Ctrl+C in a terminal delivers.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);

    // A tighter limit than the default: the run should stop well before the slow page would
    // finish.
    const CliRun run = finishCli(process, 60000);
    // Both signals must end in a normal exit with code 130, the shell's convention for Ctrl+C (128
    // + 2), and not in death by the signal.
    VERIFY_EXIT(run, 130);
    QVERIFY2(lines(run.err).contains(QStringLiteral("Interrupted: nothing was written.")), qPrintable(run.describe()));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(entriesOf(out.path()), before);
    if (oldFile)
        QCOMPARE(readFile(path), old);
}

void TestCliEndToEnd::jsonSummaryAgreesWithTheFile()
{
    QTemporaryDir root;
    // The GeneratedSite is kept because expectedCrawl below gives the number of rows a default
    // crawl should record.
    const GeneratedSite site = GeneratedSite::generate(root.path(), 150, host, 29);
    QTemporaryDir out;
    const QString log = out.filePath(QStringLiteral("access.log"));
    NginxServer nginx;
    const QString problem = serveGeneratedSite(nginx, root.path(), log);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QString path = out.filePath(QStringLiteral("site.xml"));
    const CliRun run = runCli({host, QStringLiteral("-o"), path, QStringLiteral("--json")}, out.path());
    VERIFY_EXIT(run, 0);

    // One object on one line.
    QVERIFY2(run.out.endsWith('\n') && run.out.count('\n') == 1, run.out.constData());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isObject());
    const QJsonObject summary = document.object();
    QStringList keys = summary.keys();
    keys.sort();
    // The sorted keys must be exactly these seven, so any key added or missing fails.
    QCOMPARE(keys, (QStringList{"fetched", "files", "leftOut", "rendered", "rows", "saved", "seconds"}));
    // The counts and the time must be JSON numbers, not strings.
    for (const char *number : {"saved", "rows", "fetched", "rendered", "seconds"})
        QVERIFY2(summary.value(QLatin1String(number)).isDouble(), number);
    QVERIFY(summary.value(QLatin1String("seconds")).toDouble() >= 0);

    const int saved = summary.value(QLatin1String("saved")).toInt();
    const int rows = summary.value(QLatin1String("rows")).toInt();
    QCOMPARE(saved, sitemapLocs(path).size());
    QCOMPARE(summary.value(QLatin1String("files")).toArray(), QJsonArray{path});
    // expectedCrawl, called with these arguments, gives the number of rows the program's default
    // crawl must record.
    QCOMPARE(rows, site.expectedCrawl(100, QStringLiteral("Weekly"), 5000).size());
    // A whole crawl fetched every row.
    QCOMPARE(summary.value(QLatin1String("fetched")).toInt(), rows);

    // Every row is saved or left out for a reason; the reasons agree with
    // what nginx answered.
    const QJsonObject leftOut = summary.value(QLatin1String("leftOut")).toObject();
    int leftOutTotal = 0;
    // leftOut maps each reason text to a count; added to saved, those counts must cover every row.
    for (const QJsonValue &count : leftOut)
        leftOutTotal += count.toInt();
    QCOMPARE(saved + leftOutTotal, rows);
    QSet<QByteArray> notFound;
    for (const LoggedRequest &request : readAccessLog(log)) {
        // robots.txt is not counted, and each distinct URI counts once even if nginx logged it
        // more than once.
        if (request.status == 404 && request.uri != "/robots.txt")
            notFound.insert(request.uri);
    }
    // The generated site must contain broken links; otherwise the comparison below could pass with
    // zero on both sides.
    QVERIFY(!notFound.isEmpty());
    // The count under 404 Not Found must equal the number of distinct URIs nginx answered with
    // 404.
    QCOMPARE(leftOut.value(QLatin1String("404 Not Found")).toInt(), notFound.size());
}

void TestCliEndToEnd::excludeLeavesOutLinks_data()
{
    // Each row is one or more --exclude texts; a text matches anywhere in an address, from a
    // folder down to part of a file name.
    QTest::addColumn<QStringList>("excludes");

    QTest::newRow("one folder") << QStringList{"/d2/"};
    // Two texts in one run: each must be applied.
    QTest::newRow("two texts") << QStringList{"/d1/", "missing"};
    QTest::newRow("part of a page name") << QStringList{"p1"};
}

void TestCliEndToEnd::excludeLeavesOutLinks()
{
    QFETCH(QStringList, excludes);

    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 160, host, 31);
    QTemporaryDir out;
    const QString log = out.filePath(QStringLiteral("access.log"));
    NginxServer nginx;
    const QString problem = serveGeneratedSite(nginx, root.path(), log);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QString everything = out.filePath(QStringLiteral("everything.xml"));
    // A baseline crawl without --exclude gives the full set of locs and the requests to compare
    // against.
    VERIFY_EXIT(runCli({host, QStringLiteral("-o"), everything}, out.path()), 0);
    const QStringList all = sitemapLocs(everything);
    // The log is read now so that the second run's requests are simply those logged after this
    // many entries.
    const QVector<LoggedRequest> before = readAccessLog(log);
    // Without --exclude the crawl asks for such addresses, or the case shows nothing.
    for (const QString &text : excludes)
        QVERIFY2(anyContains(requestedUris(before), text), qPrintable(text));

    const QString path = out.filePath(QStringLiteral("site.xml"));
    QStringList arguments{host, QStringLiteral("-o"), path};
    for (const QString &text : excludes)
        arguments << QStringLiteral("--exclude") << text;
    const CliRun run = runCli(arguments, out.path());
    VERIFY_EXIT(run, 0);

    const QStringList locs = sitemapLocs(path);
    QVERIFY(locs.size() > 1);
    // Fewer locs than the baseline, each of them found in it: --exclude only removes addresses and
    // never adds any.
    QVERIFY(locs.size() < all.size());
    const QSet<QString> allSet(all.cbegin(), all.cend());
    for (const QString &loc : locs) {
        QVERIFY2(allSet.contains(loc), qPrintable(loc));
        for (const QString &text : excludes)
            QVERIFY2(!loc.contains(text), qPrintable(loc));
    }
    // A link left out is not fetched either.
    const QStringList asked = requestedUris(readAccessLog(log).mid(before.size()));
    // mid(before.size()) keeps only the second run's requests; more than one shows that it crawled
    // past the start page.
    QVERIFY(asked.size() > 1);
    for (const QString &text : excludes)
        QVERIFY2(!anyContains(asked, text), qPrintable(asked.join(QLatin1Char(' '))));
}

// Output always goes to pipes here, never to a terminal; each row sets a different mix of --quiet
// and --json.
void TestCliEndToEnd::stderrWithoutTerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("json");

    QTest::newRow("progress") << QStringList() << false << false;
    QTest::newRow("--quiet") << QStringList{"--quiet"} << true << false;
    QTest::newRow("-q --json") << QStringList{"-q", "--json"} << true << true;
}

void TestCliEndToEnd::stderrWithoutTerminal()
{
    QFETCH(QStringList, options);
    QFETCH(bool, quiet);
    QFETCH(bool, json);

    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 80, host, 37);
    NginxServer nginx;
    const QString problem = serveGeneratedSite(nginx, root.path());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("site.xml"));
    const CliRun run = runCli(QStringList{host, QStringLiteral("-o"), path} + options, out.path());
    VERIFY_EXIT(run, 0);
    const int saved = int(sitemapLocs(path).size());
    QVERIFY(saved > 1);
    // stdout carries the JSON summary only when --json is given and is otherwise empty; progress
    // and messages go to stderr.
    if (json)
        QCOMPARE(QJsonDocument::fromJson(run.out).object().value(QLatin1String("saved")).toInt(), saved);
    else
        QCOMPARE(run.out, QByteArray());

    if (quiet) {
        // With --quiet, a successful run prints nothing at all to stderr.
        QCOMPARE(run.err, QByteArray());
        return;
    }
    // A pipe is no terminal: whole lines, with no carriage returns or escapes.
    QVERIFY(!run.err.contains('\r'));
    QVERIFY(!run.err.contains('\033'));
    const QStringList said = lines(run.err);
    // At least four lines: the Crawling line, one progress line, the completion line and the
    // summary.
    QVERIFY2(said.size() >= 4, run.err.constData());
    QCOMPARE(said.constFirst(), QStringLiteral("Crawling http://127.0.0.1/"));
    // Progress as the window's status line says it, at most a line a second.
    int progress = 0;
    for (const QString &line : said) {
        if (!line.startsWith(QLatin1String("Extracted ")))
            continue;
        ++progress;
        // Each progress line ends with the percentage and the same wording as the window's status
        // line.
        QVERIFY2(line.endsWith(QLatin1String("% please wait...")), qPrintable(line));
    }
    QVERIFY2(progress >= 1, run.err.constData());
    QVERIFY2(said.contains(QStringLiteral("Sitemap Generation Completed")), run.err.constData());
    // The summary line must begin with the count and the path followed by an opening parenthesis;
    // whatever follows it is not checked.
    const QString summary = QStringLiteral("%1 pages saved to %2 (").arg(saved).arg(path);
    QVERIFY2(std::any_of(said.cbegin(), said.cend(),
                         [&summary](const QString &line) { return line.startsWith(summary); }),
             run.err.constData());
}

// QTEST_MAIN builds a full application object, which the combo boxes and line edit in CrawlHarness
// need.
QTEST_MAIN(TestCliEndToEnd)
#include "tst_cli_e2e.moc"
