// cartolle-cli: the crawl and the sitemap without a window, for scheduled runs.

#include "app/cli/cliarguments.h"
#include "app/cli/clicrawl.h"

#include <QCoreApplication>
#include <QTimer>

#ifdef CARTOLLE_RENDERER
#include "render/loadedrenderer.h"
#include "render/renderingsetup.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <sys/stat.h>
#endif

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

#ifdef CARTOLLE_RENDERER
QtMessageHandler defaultHandler = nullptr;

// What the browser says of choices made on purpose: the sandbox off as root,
// no GPU without a display. The rest goes to standard error as ever.
void quieterHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Sandboxing disabled by user"))
        || message.startsWith(QLatin1String("No suitable graphics backend found")))
        return;
    defaultHandler(type, context, message);
}

// Qt's platform code wants a runtime folder and says so when there is none
// (a cron job, a container): give it the one it would use, quietly.
void ensureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/runtime-" + QByteArray::number(::getuid());
    ::mkdir(folder.constData(), 0700);
    struct stat info;
    if (::stat(folder.constData(), &info) == 0 && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", folder);
}
#endif

// The application object the crawl needs: a QGuiApplication when pages may
// be rendered (Qt WebEngine asks for one), on the offscreen platform when
// there is no display, so the program never needs one.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool rendering)
{
#ifdef CARTOLLE_RENDERER
    if (rendering) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        ensureRuntimeFolder();
        defaultHandler = qInstallMessageHandler(quieterHandler);
        prepareRendering();
        return std::make_unique<QGuiApplication>(argc, argv);
    }
#else
    Q_UNUSED(rendering)
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("cartolle-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTOLLE_VERSION));

    // Read before the application object, which depends on --render.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CliParse parse = parseCliArguments(arguments);
    if (!parse.run) {
        std::fputs(parse.message.toLocal8Bit().constData(), parse.exitStatus == 0 ? stdout : stderr);
        if (parse.exitStatus != 0)
            std::fputc('\n', stderr);
        return parse.exitStatus;
    }

    const bool rendering = parse.arguments.render != RenderMode::Never;
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv, rendering);
    int status = 0;
    bool browserStarted = false;
    {
#ifdef CARTOLLE_RENDERER
        std::unique_ptr<LoadedRenderer> renderer;
        if (rendering)
            renderer = std::make_unique<LoadedRenderer>();
        CliCrawl crawl(parse.arguments, renderer.get());
#else
        if (parse.arguments.render == RenderMode::Always) {
            std::fputs("This cartolle-cli was built without a renderer: --render always cannot be done.\n", stderr);
            return CliCrawl::BadArguments;
        }
        CliCrawl crawl(parse.arguments);
#endif
        QObject::connect(&crawl, &CliCrawl::done, application.get(), &QCoreApplication::exit, Qt::QueuedConnection);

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
        status = application->exec();
#ifdef CARTOLLE_RENDERER
        browserStarted = renderer && renderer->browserStarted();
#endif
    }
    // The crawl, its store and its files are closed by now; the application
    // object is left to the process's end unless the browser ran and has its
    // own shutdown to do. ~QGuiApplication has Qt's font database ask
    // fontconfig for its configuration only to free it, and fontconfig first
    // reads every configuration file and font cache: 0.03 to 0.14 s at the
    // end of bench_crawl's 1,000-page HTTPS crawls, which take 0.65 s.
    if (!browserStarted) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
