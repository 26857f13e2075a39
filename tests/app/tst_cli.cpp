// cartolle-cli's command line, read by parseCliArguments: what each option
// asks for, and the exit status and message of every line it refuses.

#include "app/cli/cliarguments.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// Puts the program's name before the arguments, as a process's own argument list has it, so each
// data row lists only what a user would type after it.
QStringList commandLine(const QStringList &arguments)
{
    return QStringList{QStringLiteral("cartolle-cli")} + arguments;
}

} // namespace

// Each test slot with a _data twin runs once per row that twin adds and reads the row's columns
// with QFETCH. The row's arguments go through parseCliArguments, and the slot checks what comes
// back: whether the line runs, its exit status, its message and the options it read.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsGoodCommandLines_data();
    void readsGoodCommandLines();
    void readsConnections_data();
    void readsConnections();
    void readsPoliteness_data();
    void readsPoliteness();
    void readsRenderMode_data();
    void readsRenderMode();
    void readsStoreOptions_data();
    void readsStoreOptions();
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void answersWithoutCrawling_data();
    void answersWithoutCrawling();
};

// Runs once before the first test. The name and version set here are what the --version row
// expects to read back as "cartolle-cli 9.8.7", so they must be in place before
// answersWithoutCrawling.
void TestCli::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("cartolle-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
}

// One column per field of CliArguments the slot compares. Every row that does not set an option
// expects its default, so a changed default has to be changed in each row.
void TestCli::readsGoodCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("include");
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<bool>("ignoreRobots");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("maxUrlsPerFile");

    using L = QStringList;
    // The window's defaults: 5000 links, priority 1, Weekly, no filter, robots.txt obeyed.
    QTest::newRow("defaults") << L{"example.org", "-o", "site.xml"} << "example.org" << "site.xml" << 5000 << "1"
                              << "Weekly" << "" << L{} << false << false << false << 50000;
    // Options may come before the host, and --output is the long form of -o.
    QTest::newRow("--output, options first") << L{"--output", "out/map.xml", "example.org"} << "example.org"
                                             << "out/map.xml" << 5000 << "1" << "Weekly" << "" << L{} << false
                                             << false << false << 50000;
    // The host is kept as typed, with its scheme, port and path; nothing here trims it to a bare
    // host name.
    QTest::newRow("host typed as an address") << L{"-o", "s.xml", "https://www.example.org:8443/docs/"}
                                              << "https://www.example.org:8443/docs/" << "s.xml" << 5000 << "1"
                                              << "Weekly" << "" << L{} << false << false << false << 50000;
    // 1 and 1000000 are the two ends --max accepts; refusesBadCommandLines tries 0 and 1000001
    // just past them. --max=N reads the same as --max N.
    QTest::newRow("--max 1") << L{"h", "-o", "s.xml", "--max", "1"} << "h" << "s.xml" << 1 << "1" << "Weekly" << ""
                             << L{} << false << false << false << 50000;
    QTest::newRow("--max=1000000") << L{"h", "-o", "s.xml", "--max=1000000"} << "h" << "s.xml" << 1000000 << "1"
                                   << "Weekly" << "" << L{} << false << false << false << 50000;
    QTest::newRow("--priority 0.5") << L{"h", "-o", "s.xml", "--priority", "0.5"} << "h" << "s.xml" << 5000
                                    << "0.5" << "Weekly" << "" << L{} << false << false << false << 50000;
    // A priority is written as the window writes one: no trailing zeros.
    QTest::newRow("--priority 0.50") << L{"h", "-o", "s.xml", "--priority", "0.50"} << "h" << "s.xml" << 5000
                                     << "0.5" << "Weekly" << "" << L{} << false << false << false << 50000;
    // Likewise 1.0 is kept as "1" and 0 as "0". The priority is compared as text, so its
    // formatting is part of what is read.
    QTest::newRow("--priority 1.0") << L{"h", "-o", "s.xml", "--priority", "1.0"} << "h" << "s.xml" << 5000 << "1"
                                    << "Weekly" << "" << L{} << false << false << false << 50000;
    QTest::newRow("--priority 0") << L{"h", "-o", "s.xml", "--priority", "0"} << "h" << "s.xml" << 5000 << "0"
                                  << "Weekly" << "" << L{} << false << false << false << 50000;
    // A frequency is matched whatever its case and kept with only its first letter capital: daily,
    // DAILY and nEvEr give Daily, Daily and Never.
    QTest::newRow("--frequency daily") << L{"h", "-o", "s.xml", "--frequency", "daily"} << "h" << "s.xml" << 5000
                                       << "1" << "Daily" << "" << L{} << false << false << false << 50000;
    QTest::newRow("--frequency DAILY") << L{"h", "-o", "s.xml", "--frequency", "DAILY"} << "h" << "s.xml" << 5000
                                       << "1" << "Daily" << "" << L{} << false << false << false << 50000;
    QTest::newRow("--frequency nEvEr") << L{"h", "-o", "s.xml", "--frequency", "nEvEr"} << "h" << "s.xml" << 5000
                                       << "1" << "Never" << "" << L{} << false << false << false << 50000;
    QTest::newRow("--frequency Always") << L{"h", "-o", "s.xml", "--frequency", "Always"} << "h" << "s.xml" << 5000
                                        << "1" << "Always" << "" << L{} << false << false << false << 50000;
    QTest::newRow("--include") << L{"h", "-o", "s.xml", "--include", "/blog/"} << "h" << "s.xml" << 5000 << "1"
                               << "Weekly" << "/blog/" << L{} << false << false << false << 50000;
    // An --exclude value is kept exactly as given, punctuation and all.
    QTest::newRow("one --exclude") << L{"h", "-o", "s.xml", "--exclude", "?print"} << "h" << "s.xml" << 5000 << "1"
                                   << "Weekly" << "" << L{"?print"} << false << false << false << 50000;
    // --exclude may be repeated, spaced or with =, and between other options; the values are kept
    // in the order typed.
    QTest::newRow("repeated --exclude, in order")
        << L{"h", "--exclude", "/tag/", "-o", "s.xml", "--exclude=/archive/", "--exclude", "lang="} << "h"
        << "s.xml" << 5000 << "1" << "Weekly" << "" << L{"/tag/", "/archive/", "lang="} << false << false << false
        << 50000;
    QTest::newRow("--ignore-robots") << L{"h", "-o", "s.xml", "--ignore-robots"} << "h" << "s.xml" << 5000 << "1"
                                     << "Weekly" << "" << L{} << true << false << false << 50000;
    QTest::newRow("--quiet") << L{"h", "-o", "s.xml", "--quiet"} << "h" << "s.xml" << 5000 << "1" << "Weekly" << ""
                             << L{} << false << true << false << 50000;
    // -q is the short form of --quiet and may come before -o.
    QTest::newRow("-q") << L{"h", "-q", "-o", "s.xml"} << "h" << "s.xml" << 5000 << "1" << "Weekly" << "" << L{}
                        << false << true << false << 50000;
    QTest::newRow("--json") << L{"h", "-o", "s.xml", "--json"} << "h" << "s.xml" << 5000 << "1" << "Weekly" << ""
                            << L{} << false << false << true << 50000;
    // --max-urls-per-file is 50000 in every other row; here it is lowered to 100.
    QTest::newRow("--max-urls-per-file") << L{"h", "-o", "s.xml", "--max-urls-per-file", "100"} << "h" << "s.xml"
                                         << 5000 << "1" << "Weekly" << "" << L{} << false << false << false << 100;
    // Every option together, with the host last. Each option is read as on its own, and monthly is
    // capitalised like the other frequencies.
    QTest::newRow("everything at once")
        << L{"--json", "-q", "--ignore-robots", "--max", "250", "--priority", "0.98", "--frequency", "monthly",
             "--include", "docs", "--exclude", "draft", "--max-urls-per-file", "50000", "-o", "/tmp/x.xml",
             "www.example.com"}
        << "www.example.com" << "/tmp/x.xml" << 250 << "0.98" << "Monthly" << "docs" << L{"draft"} << true << true
        << true << 50000;
}

// A line that runs must carry exit status 0 and no message. QVERIFY2 prints the parser's message
// when run is false, so a refused row shows why.
void TestCli::readsGoodCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, host);
    QFETCH(QString, output);
    QFETCH(int, maxRows);
    QFETCH(QString, priority);
    QFETCH(QString, frequency);
    QFETCH(QString, include);
    QFETCH(QStringList, excludes);
    QFETCH(bool, ignoreRobots);
    QFETCH(bool, quiet);
    QFETCH(bool, json);
    QFETCH(int, maxUrlsPerFile);

    const CliParse parse = parseCliArguments(commandLine(arguments));
    QVERIFY2(parse.run, qPrintable(parse.message));
    QCOMPARE(parse.exitStatus, 0);
    QCOMPARE(parse.message, QString());
    const CliArguments &read = parse.arguments;
    QCOMPARE(read.host, host);
    QCOMPARE(read.output, output);
    QCOMPARE(read.maxRows, maxRows);
    QCOMPARE(read.priority, priority);
    QCOMPARE(read.frequency, frequency);
    QCOMPARE(read.include, include);
    QCOMPARE(read.excludes, excludes);
    QCOMPARE(read.ignoreRobots, ignoreRobots);
    QCOMPARE(read.quiet, quiet);
    QCOMPARE(read.json, json);
    QCOMPARE(read.maxUrlsPerFile, maxUrlsPerFile);
}

// Each refused line names one problem. The slot adds the help hint itself, so this column holds
// only the problem's own sentence.
void TestCli::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    using L = QStringList;
    QTest::newRow("unknown option") << L{"h", "-o", "s.xml", "--depth", "3"} << "Unknown option 'depth'.";
    QTest::newRow("unknown short option") << L{"h", "-o", "s.xml", "-x"} << "Unknown option 'x'.";
    // Every bad --max value gets the same sentence, with the offending text quoted back as typed:
    // zero, letters, one past the top, a negative number and a fraction.
    QTest::newRow("--max 0") << L{"h", "-o", "s.xml", "--max", "0"}
                             << "--max takes a whole number from 1 to 1000000, not \"0\".";
    QTest::newRow("--max abc") << L{"h", "-o", "s.xml", "--max", "abc"}
                               << "--max takes a whole number from 1 to 1000000, not \"abc\".";
    QTest::newRow("--max 1000001") << L{"h", "-o", "s.xml", "--max", "1000001"}
                                   << "--max takes a whole number from 1 to 1000000, not \"1000001\".";
    QTest::newRow("--max -5") << L{"h", "-o", "s.xml", "--max=-5"}
                              << "--max takes a whole number from 1 to 1000000, not \"-5\".";
    QTest::newRow("--max 2.5") << L{"h", "-o", "s.xml", "--max", "2.5"}
                               << "--max takes a whole number from 1 to 1000000, not \"2.5\".";
    // An option that takes a value but ends the line gets its own message, not the range message.
    QTest::newRow("--max without its number") << L{"h", "-o", "s.xml", "--max"} << "Missing value after '--max'.";
    QTest::newRow("missing -o") << L{"h"} << "Name the sitemap file with -o FILE.";
    // An empty -o counts as no -o at all: both get the same message.
    QTest::newRow("empty -o") << L{"h", "-o", ""} << "Name the sitemap file with -o FILE.";
    QTest::newRow("-o without its file") << L{"h", "-o"} << "Missing value after '-o'.";
    QTest::newRow("missing host") << L{"-o", "s.xml"} << "Name the site's host.";
    QTest::newRow("nothing at all") << L{} << "Name the site's host.";
    // A second bare word is refused, and both words are named in the message, separated by a
    // space.
    QTest::newRow("two hosts") << L{"a.example", "b.example", "-o", "s.xml"}
                               << "One host at a time: a.example b.example";
    QTest::newRow("--priority 2") << L{"h", "-o", "s.xml", "--priority", "2"}
                                  << "--priority takes a number from 0 to 1, not \"2\".";
    QTest::newRow("--priority -0.1") << L{"h", "-o", "s.xml", "--priority=-0.1"}
                                     << "--priority takes a number from 0 to 1, not \"-0.1\".";
    QTest::newRow("--priority high") << L{"h", "-o", "s.xml", "--priority", "high"}
                                     << "--priority takes a number from 0 to 1, not \"high\".";
    // nan is refused like any other text outside 0 to 1.
    QTest::newRow("--priority nan") << L{"h", "-o", "s.xml", "--priority", "nan"}
                                    << "--priority takes a number from 0 to 1, not \"nan\".";
    QTest::newRow("--frequency sometimes")
        << L{"h", "-o", "s.xml", "--frequency", "sometimes"}
        << "--frequency takes always, hourly, daily, weekly, monthly, yearly or never, not \"sometimes\".";
    // An empty frequency is refused, and the message quotes it as "".
    QTest::newRow("--frequency empty")
        << L{"h", "-o", "s.xml", "--frequency", ""}
        << "--frequency takes always, hourly, daily, weekly, monthly, yearly or never, not \"\".";
    // Unlike the others, the split size's messages do not quote the value back.
    QTest::newRow("--max-urls-per-file 0") << L{"h", "-o", "s.xml", "--max-urls-per-file", "0"}
                                           << "--max-urls-per-file takes a whole number from 1 to 50000.";
    QTest::newRow("--max-urls-per-file 50001") << L{"h", "-o", "s.xml", "--max-urls-per-file", "50001"}
                                               << "--max-urls-per-file takes a whole number from 1 to 50000.";
}

// A refusal means run is false and the exit status is 2, and the message ends with a line pointing
// at --help.
void TestCli::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);

    const CliParse parse = parseCliArguments(commandLine(arguments));
    QVERIFY(!parse.run);
    QCOMPARE(parse.exitStatus, 2);
    // The problem first, then where to read more.
    QCOMPARE(parse.message, problem + QStringLiteral("\nTry 'cartolle-cli --help'."));
}

// Help and version lines do not crawl but still succeed: run is false with exit status 0. The
// message is checked only for what it holds and what it lacks.
void TestCli::answersWithoutCrawling_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("contained");
    QTest::addColumn<QStringList>("absent");

    using L = QStringList;
    const L options{"--store <FILE>", "--resume", "--changes <FILE>", "-o, --output <FILE>", "--max <N>", "--priority <P>", "--frequency <F>", "--include <TEXT>",
                    "--exclude <TEXT>", "--connections <K>", "--ignore-robots", "-q, --quiet", "--json", "HOST"};
    // The seam that lowers the split size is for tests: not in the help.
    QTest::newRow("--help") << L{"--help"} << options << L{"max-urls-per-file"};
    // -h wins over whatever follows it: --max 0, refused on its own, does not turn the help into
    // an error.
    QTest::newRow("-h, whatever follows") << L{"-h", "--max", "0"} << options << L{"max-urls-per-file"};
    // The version answer is the application's name and version set in initTestCase, then a line
    // end, with no usage text.
    QTest::newRow("--version") << L{"--version"} << L{"cartolle-cli 9.8.7\n"} << L{"Usage"};
}

void TestCli::answersWithoutCrawling()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, contained);
    QFETCH(QStringList, absent);

    const CliParse parse = parseCliArguments(commandLine(arguments));
    QVERIFY(!parse.run);
    QCOMPARE(parse.exitStatus, 0);
    for (const QString &text : contained)
        QVERIFY2(parse.message.contains(text), qPrintable(text + QStringLiteral(" missing from:\n") + parse.message));
    for (const QString &text : absent)
        QVERIFY2(!parse.message.contains(text), qPrintable(text + QStringLiteral(" found in:\n") + parse.message));
}

// --connections accepts 1 to 64, spaced or with =. 0, 65 and words are refused, and an absent
// option reads as 0.
void TestCli::readsConnections_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("connections"); // -1: refused; 0: as the answer time allows
    using L = QStringList;
    QTest::newRow("default") << L{"h", "-o", "s.xml"} << 0;
    QTest::newRow("one") << L{"h", "-o", "s.xml", "--connections", "1"} << 1;
    QTest::newRow("sixty-four") << L{"h", "-o", "s.xml", "--connections=64"} << 64;
    QTest::newRow("none") << L{"h", "-o", "s.xml", "--connections", "0"} << -1;
    QTest::newRow("sixty-five") << L{"h", "-o", "s.xml", "--connections", "65"} << -1;
    QTest::newRow("not a number") << L{"h", "-o", "s.xml", "--connections", "many"} << -1;
}

void TestCli::readsConnections()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, connections);
    const CliParse parse = parseCliArguments(commandLine(arguments));
    if (connections < 0) {
        QVERIFY(!parse.run);
        QCOMPARE(parse.exitStatus, 2);
        // Only the start of the message is fixed, so the wording after the range can change
        // without breaking this test.
        QVERIFY2(parse.message.startsWith(QLatin1String("--connections takes a whole number from 1 to 64")),
                 qPrintable(parse.message));
    } else {
        QVERIFY(parse.run);
        QCOMPARE(parse.arguments.connections, connections);
    }
}

// Covers --rate, --proxy and --user-agent; their defaults are 0.0 and two empty strings.
void TestCli::readsPoliteness_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("userAgent");
    using L = QStringList;
    QTest::newRow("defaults") << L{"h", "-o", "s.xml"} << true << 0.0 << QString() << QString();
    QTest::newRow("all three") << L{"h", "-o", "s.xml", "--rate", "2.5", "--proxy", "http://p:3128", "--user-agent",
                                    "SiteCheck/2"}
                               << true << 2.5 << "http://p:3128" << "SiteCheck/2";
    // A zero rate is refused, as is one that is not a number.
    QTest::newRow("rate zero") << L{"h", "-o", "s.xml", "--rate", "0"} << false << 0.0 << QString() << QString();
    QTest::newRow("rate not a number") << L{"h", "-o", "s.xml", "--rate", "fast"} << false << 0.0 << QString()
                                       << QString();
    // A proxy of only a space is refused like an empty one.
    QTest::newRow("empty proxy") << L{"h", "-o", "s.xml", "--proxy", " "} << false << 0.0 << QString() << QString();
    // A user agent with a carriage return and line feed in it is refused.
    QTest::newRow("user agent with a line end") << L{"h", "-o", "s.xml", "--user-agent", "a\r\nX-Evil: 1"} << false
                                                << 0.0 << QString() << QString();
}

void TestCli::readsPoliteness()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runs);
    QFETCH(double, rate);
    QFETCH(QString, proxy);
    QFETCH(QString, userAgent);
    const CliParse parse = parseCliArguments(commandLine(arguments));
    QCOMPARE(parse.run, runs);
    // For a refused line only the exit status is checked here; the message is left free.
    if (!runs) {
        QCOMPARE(parse.exitStatus, 2);
        return;
    }
    QCOMPARE(parse.arguments.rate, rate);
    QCOMPARE(parse.arguments.proxy, proxy);
    QCOMPARE(parse.arguments.userAgent, userAgent);
}

// --render reads auto, always or never in any case, and no option means Auto. Anything else, the
// empty text included, is refused.
void TestCli::readsRenderMode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode"); // -1: refused
    using L = QStringList;
    QTest::newRow("default") << L{"h", "-o", "s.xml"} << int(RenderMode::Auto);
    QTest::newRow("auto") << L{"h", "-o", "s.xml", "--render", "auto"} << int(RenderMode::Auto);
    QTest::newRow("always") << L{"h", "-o", "s.xml", "--render=always"} << int(RenderMode::Always);
    QTest::newRow("never, any case") << L{"h", "-o", "s.xml", "--render", "Never"} << int(RenderMode::Never);
    QTest::newRow("something else") << L{"h", "-o", "s.xml", "--render", "sometimes"} << -1;
    QTest::newRow("empty") << L{"h", "-o", "s.xml", "--render", ""} << -1;
}

void TestCli::readsRenderMode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    const CliParse parse = parseCliArguments(commandLine(arguments));
    if (mode < 0) {
        QVERIFY(!parse.run);
        QCOMPARE(parse.exitStatus, 2);
        // The refused value is the line's last argument, quoted back in the message, so the empty
        // row expects not "".
        QCOMPARE(parse.message, QStringLiteral("--render takes auto, always or never, not \"%1\".\n"
                                               "Try 'cartolle-cli --help'.")
                                    .arg(arguments.constLast()));
    } else {
        QVERIFY(parse.run);
        QCOMPARE(int(parse.arguments.render), mode);
    }
}

// --resume and --changes work only with --store. An empty --store or --changes file name is
// refused with its own message.
void TestCli::readsStoreOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("problem"); // empty when the line is read
    using L = QStringList;
    QTest::newRow("none") << L{"h", "-o", "s.xml"} << "" << false << "" << "";
    QTest::newRow("--store") << L{"h", "-o", "s.xml", "--store", "site.store"} << "site.store" << false << "" << "";
    // --store accepts the = form, and --resume takes no value.
    QTest::newRow("all three") << L{"h", "-o", "s.xml", "--store=s.db", "--resume", "--changes", "c.tsv"} << "s.db"
                               << true << "c.tsv" << "";
    QTest::newRow("--resume alone") << L{"h", "-o", "s.xml", "--resume"} << "" << false << ""
                                    << "--resume needs --store FILE.";
    QTest::newRow("--changes alone") << L{"h", "-o", "s.xml", "--changes", "c.tsv"} << "" << false << ""
                                     << "--changes needs --store FILE.";
    QTest::newRow("empty --store") << L{"h", "-o", "s.xml", "--store", ""} << "" << false << ""
                                   << "Name the store file with --store FILE.";
    QTest::newRow("empty --changes") << L{"h", "-o", "s.xml", "--store", "s.db", "--changes", ""} << "" << false
                                     << "" << "Name the list of changes with --changes FILE.";
}

void TestCli::readsStoreOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, store);
    QFETCH(bool, resume);
    QFETCH(QString, changes);
    QFETCH(QString, problem);
    const CliParse parse = parseCliArguments(commandLine(arguments));
    // Rows with a problem expect the exact message plus the help hint; the others expect the three
    // fields as read.
    if (!problem.isEmpty()) {
        QVERIFY(!parse.run);
        QCOMPARE(parse.exitStatus, 2);
        QCOMPARE(parse.message, problem + QStringLiteral("\nTry 'cartolle-cli --help'."));
        return;
    }
    QVERIFY(parse.run);
    QCOMPARE(parse.arguments.store, store);
    QCOMPARE(parse.arguments.resume, resume);
    QCOMPARE(parse.arguments.changes, changes);
}

// Builds main with a QCoreApplication and no GUI, which is all the parser and the application name
// and version need.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
