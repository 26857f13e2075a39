#ifndef CARTOLLE_APP_CLI_CLIARGUMENTS_H
#define CARTOLLE_APP_CLI_CLIARGUMENTS_H

#include "crawl/pagerenderer.h"

#include <QString>
#include <QStringList>

// What a command line asks of cartolle-cli.
struct CliArguments
{
    QString host;
    QString output;
    int maxRows = 5000;
    QString priority = QStringLiteral("1");
    QString frequency = QStringLiteral("Weekly");
    QString include;
    QStringList excludes;
    int connections = 0;        // requests in flight; 0 for as many as the server's answer time allows
    double rate = 0;           // requests a second at the most; 0 for no limit
    QString proxy;             // empty: the proxy variables decide
    QString userAgent;         // empty: the program's own
    QString caFile;            // more certificate authorities to trust, PEM
    bool resumeTls = true;     // off for measuring what resumption saves
    RenderMode render = RenderMode::Auto; // which pages a browser builds first
    bool ignoreRobots = false;
    bool quiet = false;
    bool json = false;
    // Addresses a sitemap file may hold before the output is split; the
    // protocol's 50,000 unless lowered (for tests).
    int maxUrlsPerFile = 50000;
    QString store;             // the crawl store; empty for none
    bool resume = false;       // go on with the store's unfinished run
    QString changes;           // where the list of changes goes; empty for none
};

// The largest --max.
inline constexpr int maxCliRows = 1000000;

// The outcome of reading the command line: arguments, or a message and an
// exit status (0 after --help or --version, 2 for bad arguments).
struct CliParse
{
    CliArguments arguments;
    bool run = false;
    int exitStatus = 0;
    QString message; // for standard output on success, else for standard error
};

// Reads the command line (argv as text, the program's name first).
CliParse parseCliArguments(const QStringList &argv);

#endif
