/*
 * Turns the program's argument list into a CliParse: either checked CliArguments with run set, or
 * a message and an exit status for main to print. parseCliArguments declares every option on a
 * QCommandLineParser and answers --help and --version before anything else. It then checks each
 * value in turn and returns through refuse at the first bad one, so a run reports one error.
 * Options declared with defaults (--max, --priority, --frequency, --render, --max-urls-per-file)
 * always have a value to check. The rest are read only when set, and otherwise keep the
 * CliArguments defaults.
 */
#include "app/cli/cliarguments.h"

#include "crawl/crawlengine.h"
#include "crawl/crawlrules.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace {

// The exit status for any command line that cannot be run, the same number as
// CliCrawl::BadArguments.
constexpr int badArguments = 2;

// Leaves run false and the arguments at their defaults, so main prints the message to standard
// error and exits with 2. The pointer to --help is added to every refusal.
CliParse refuse(const QString &message)
{
    CliParse parse;
    parse.exitStatus = badArguments;
    parse.message = message + QStringLiteral("\nTry 'cartolle-cli --help'.");
    return parse;
}

// A whole number from 1 to most, or -1.
int countIn(const QString &text, int most)
{
    bool ok = false;
    // Base 10 is fixed, so "0x10" fails to parse rather than reading as 16.
    const int value = text.toInt(&ok, 10);
    // A failed parse, 0 and any value above most all give -1. For example, countIn("5000",
    // 1000000) is 5000 and countIn("0", 5) is -1.
    return ok && value >= 1 && value <= most ? value : -1;
}

} // namespace

CliParse parseCliArguments(const QStringList &argv)
{
    // parse() is used rather than process(), so help, version and errors come back here as text
    // instead of the parser printing them and exiting.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Maps one web site, breadth-first from its home page, and saves the pages that\n"
                       "answered as an XML sitemap (Sitemaps protocol 0.9)."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("HOST"),
                                 QStringLiteral("The site's host, as typed in the window (example.org, "
                                                "https://www.example.org:8443, ...)."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the sitemap to FILE (required)."), QStringLiteral("FILE"));
    const QCommandLineOption max(QStringLiteral("max"),
                                 QStringLiteral("Hold at most N addresses, 1 to 1000000 (default 5000)."),
                                 QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption priority(QStringLiteral("priority"),
                                      QStringLiteral("The home page's priority, 0 to 1 (default 1); each level "
                                                     "down is 0.02 less."),
                                      QStringLiteral("P"), QStringLiteral("1"));
    const QCommandLineOption frequency(QStringLiteral("frequency"),
                                       QStringLiteral("The change frequency: always, hourly, daily, weekly "
                                                      "(default), monthly, yearly or never."),
                                       QStringLiteral("F"), QStringLiteral("weekly"));
    const QCommandLineOption include(QStringLiteral("include"),
                                     QStringLiteral("Follow only links that contain TEXT."), QStringLiteral("TEXT"));
    const QCommandLineOption exclude(QStringLiteral("exclude"),
                                     QStringLiteral("Leave out every link that contains TEXT (may be repeated)."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption connections(
        QStringLiteral("connections"),
        QStringLiteral("Keep up to K requests in flight, 1 to %1 (default: %2 at first, then from %3 to %4 "
                       "as fast as the server answers).")
            .arg(CrawlEngine::maxConnections)
            .arg(CrawlEngine::defaultConnections)
            .arg(CrawlEngine::leastAdaptive)
            .arg(CrawlEngine::mostAdaptive),
        QStringLiteral("K"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Send at most N requests a second (default: no limit)."),
                                  QStringLiteral("N"));
    const QCommandLineOption proxy(QStringLiteral("proxy"),
                                   QStringLiteral("Send every request through the proxy at URL "
                                                  "(default: the http_proxy, https_proxy and no_proxy variables)."),
                                   QStringLiteral("URL"));
    const QCommandLineOption userAgent(QStringLiteral("user-agent"),
                                       QStringLiteral("Name the crawler TEXT in the User-Agent line."),
                                       QStringLiteral("TEXT"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                    QStringLiteral("Also trust the certificate authorities in FILE (PEM), as for "
                                                   "a site whose certificate an in-house authority signed."),
                                    QStringLiteral("FILE"));
    QCommandLineOption noResumption(QStringLiteral("no-session-resumption"),
                                    QStringLiteral("Make every TLS connection a full handshake."));
    // Hidden from --help, as --max-urls-per-file is. It is not const because of this call.
    noResumption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption render(
        QStringLiteral("render"),
        QStringLiteral("Build pages in a browser before reading their links: auto (default) the pages "
                       "that arrive as an empty shell, always every HTML page, or never."),
        QStringLiteral("MODE"), QStringLiteral("auto"));
    const QCommandLineOption ignoreRobots(QStringLiteral("ignore-robots"),
                                          QStringLiteral("Do not read or obey the site's robots.txt."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print nothing but errors."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the summary as one JSON object on standard output."));
    QCommandLineOption perFile(QStringLiteral("max-urls-per-file"),
                               QStringLiteral("Split the sitemap past N addresses a file."), QStringLiteral("N"),
                               QStringLiteral("50000"));
    perFile.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption store(QStringLiteral("store"),
                                   QStringLiteral("Keep what each run found in FILE (made when missing): known "
                                                  "pages are asked again only if changed, <lastmod> says when "
                                                  "a page last changed, and a run cut short can be resumed."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption resume(QStringLiteral("resume"),
                                    QStringLiteral("Go on with the run the --store FILE holds unfinished."));
    const QCommandLineOption changes(QStringLiteral("changes"),
                                     QStringLiteral("Write the pages new, changed and gone since the last run "
                                                    "to FILE, one a line, tab-separated (needs --store)."),
                                     QStringLiteral("FILE"));
    // Every option must be registered here before parse(). One left out would be reported as
    // unknown.
    parser.addOptions({output, max, priority, frequency, include, exclude, connections, rate, proxy, userAgent,
                       caFile, noResumption, render, ignoreRobots, quiet, json, perFile, store, resume, changes});

    // Unknown options and options missing their value end here, with Qt's own wording of the
    // error.
    if (!parser.parse(argv))
        return refuse(parser.errorText());

    CliParse parse;
    // Help and version are answered before the host and -o checks, so "cartolle-cli --help" works
    // on its own. exitStatus stays 0, and main sends the text to standard output.
    if (parser.isSet(helpOption)) {
        parse.message = parser.helpText();
        return parse;
    }
    if (parser.isSet(versionOption)) {
        parse.message = QCoreApplication::applicationName() + QLatin1Char(' ')
            + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return parse;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return refuse(QStringLiteral("Name the site's host."));
    // All the extra words are echoed back, e.g. "One host at a time: a.org b.org".
    if (positional.size() > 1)
        return refuse(QStringLiteral("One host at a time: %1").arg(positional.join(QLatin1Char(' '))));
    // -o is required. "-o ''" counts as set but is empty, and is refused the same way.
    if (!parser.isSet(output) || parser.value(output).isEmpty())
        return refuse(QStringLiteral("Name the sitemap file with -o FILE."));

    CliArguments &arguments = parse.arguments;
    arguments.host = positional.constFirst();
    arguments.output = parser.value(output);

    // --max always has a value (default "5000") and is checked against maxCliRows. For example,
    // "2000000" or "many" gives -1, and the refusal quotes the typed text.
    arguments.maxRows = countIn(parser.value(max), maxCliRows);
    if (arguments.maxRows < 0)
        return refuse(QStringLiteral("--max takes a whole number from 1 to %1, not \"%2\".")
                          .arg(maxCliRows)
                          .arg(parser.value(max)));
    // Read only when given; otherwise connections stays 0, which CliCrawl takes as adaptive. The
    // test below can therefore fail only for a value that was given but is bad.
    if (parser.isSet(connections))
        arguments.connections = countIn(parser.value(connections), CrawlEngine::maxConnections);
    if (arguments.connections < 0)
        return refuse(QStringLiteral("--connections takes a whole number from 1 to %1, not \"%2\".")
                          .arg(CrawlEngine::maxConnections)
                          .arg(parser.value(connections)));
    if (parser.isSet(rate)) {
        bool rateOk = false;
        arguments.rate = parser.value(rate).toDouble(&rateOk);
        // The test is written negated so that a NaN, for which every comparison is false, is
        // refused as well. Accepted values run from just above 0 up to 10000.
        if (!rateOk || !(arguments.rate > 0 && arguments.rate <= 10000))
            return refuse(QStringLiteral("--rate takes a number of requests a second above 0, not \"%1\".")
                              .arg(parser.value(rate)));
    }
    if (parser.isSet(proxy)) {
        // Trimmed first, so a value made only of spaces becomes empty and is refused. A space
        // inside the address is refused too.
        arguments.proxy = parser.value(proxy).trimmed();
        if (arguments.proxy.isEmpty() || arguments.proxy.contains(QLatin1Char(' ')))
            return refuse(QStringLiteral("--proxy takes an address such as http://proxy:3128, not \"%1\".")
                              .arg(parser.value(proxy)));
    }
    if (parser.isSet(userAgent)) {
        arguments.userAgent = parser.value(userAgent).trimmed();
        // Every character must lie from 0x20 (space) to 0x7E. This rules out tabs, line breaks and
        // anything outside ASCII.
        const bool printable = std::all_of(arguments.userAgent.cbegin(), arguments.userAgent.cend(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
        if (arguments.userAgent.isEmpty() || !printable)
            return refuse(QStringLiteral("--user-agent takes printable ASCII text."));
    }
    // A hidden option with default "50000", so a value is always present. Only values from 1 up to
    // that default are accepted.
    arguments.maxUrlsPerFile = countIn(parser.value(perFile), 50000);
    if (arguments.maxUrlsPerFile < 0)
        return refuse(QStringLiteral("--max-urls-per-file takes a whole number from 1 to 50000."));

    bool ok = false;
    const double start = parser.value(priority).toDouble(&ok);
    // Negated for the same NaN reason as --rate. The ends 0 and 1 are themselves allowed.
    if (!ok || !(start >= 0 && start <= 1))
        return refuse(QStringLiteral("--priority takes a number from 0 to 1, not \"%1\".").arg(parser.value(priority)));
    // Kept as text with up to six significant digits: "1.0" becomes "1", "0.50" becomes "0.5" and
    // "0.1234567" becomes "0.123457".
    arguments.priority = QString::number(start, 'g', 6);

    // Cleared so the struct's default cannot survive a value that matches nothing. An empty string
    // after the loop then marks a bad value.
    arguments.frequency.clear();
    for (const char *choice : frequencyChoices) {
        // The comparison ignores case, but the stored text is the entry from frequencyChoices, so
        // the list's spelling is kept rather than the typed one.
        if (parser.value(frequency).compare(QLatin1String(choice), Qt::CaseInsensitive) == 0)
            arguments.frequency = QLatin1String(choice);
    }
    if (arguments.frequency.isEmpty())
        return refuse(QStringLiteral("--frequency takes always, hourly, daily, weekly, monthly, yearly or never, "
                                     "not \"%1\".")
                          .arg(parser.value(frequency)));

    // Lowered first, so "AUTO" or "Never" are accepted.
    const QString renderMode = parser.value(render).toLower();
    if (renderMode == QLatin1String("auto"))
        arguments.render = RenderMode::Auto;
    else if (renderMode == QLatin1String("always"))
        arguments.render = RenderMode::Always;
    else if (renderMode == QLatin1String("never"))
        arguments.render = RenderMode::Never;
    else
        return refuse(QStringLiteral("--render takes auto, always or never, not \"%1\".").arg(parser.value(render)));
    arguments.store = parser.value(store);
    arguments.resume = parser.isSet(resume);
    arguments.changes = parser.value(changes);
    // --store with an empty value is refused here, before the checks below, which treat an empty
    // store as none.
    if (parser.isSet(store) && arguments.store.isEmpty())
        return refuse(QStringLiteral("Name the store file with --store FILE."));
    // --resume and --changes both need a store. When both are given without one, the message names
    // --resume.
    if (arguments.store.isEmpty() && (arguments.resume || parser.isSet(changes)))
        return refuse(QStringLiteral("%1 needs --store FILE.")
                          .arg(arguments.resume ? QStringLiteral("--resume") : QStringLiteral("--changes")));
    // Reached only with a store. Without this check, an empty --changes value would pass as no
    // list at all.
    if (parser.isSet(changes) && arguments.changes.isEmpty())
        return refuse(QStringLiteral("Name the list of changes with --changes FILE."));

    arguments.caFile = parser.value(caFile);
    // Inverted: the hidden flag turns resumption off.
    arguments.resumeTls = !parser.isSet(noResumption);
    arguments.include = parser.value(include);
    arguments.excludes = parser.values(exclude);
    arguments.ignoreRobots = parser.isSet(ignoreRobots);
    arguments.quiet = parser.isSet(quiet);
    arguments.json = parser.isSet(json);
    // run is set only once every check has passed; any earlier return leaves it false.
    parse.run = true;
    return parse;
}
