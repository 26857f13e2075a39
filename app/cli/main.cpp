// cartolle-cli: the crawl and the sitemap without a window, for scheduled runs.

#include "app/cli/cliarguments.h"
#include "app/cli/clicrawl.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cartolle-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTOLLE_VERSION));

    const CliParse parse = parseCliArguments(QCoreApplication::arguments());
    if (!parse.run) {
        std::fputs(parse.message.toLocal8Bit().constData(), parse.exitStatus == 0 ? stdout : stderr);
        if (parse.exitStatus != 0)
            std::fputc('\n', stderr);
        return parse.exitStatus;
    }

    CliCrawl crawl(parse.arguments);
    QObject::connect(&crawl, &CliCrawl::done, &application, &QCoreApplication::exit, Qt::QueuedConnection);

    // Ctrl+C is noticed from the event loop, where stopping is safe.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &crawl, [&crawl] {
        if (interrupted)
            crawl.interrupt();
    });
    watch.start(50);

    QTimer::singleShot(0, &crawl, &CliCrawl::start);
    return application.exec();
}
