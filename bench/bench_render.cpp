// What rendering costs. Two figures:
//
// 1. The static 1,000-page site crawled by cartolle-cli with --render auto
//    and with --render never, rounds alternating, medians side by side: auto
//    reads each page's shape and renders nothing here, and should stay
//    within 5 % of never.
// 2. A rendered page's cost, on the test app of tests/data/render/app: each
//    route rendered one at a time by the renderer itself, seconds from the
//    request to the rendered document (median and worst, the first page,
//    which starts the browser, apart), and the memory of the render
//    process (the largest resident size a QtWebEngineProcess of type
//    renderer reached, and of every helper process together).
//
// Everything runs against nginx on 127.0.0.1 port 80 in a private network
// namespace of its own (tests/run-in-netns.sh), as the tests do.

#include "childrun.h"
#include "figures.h"

#include "render/webrenderer.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2);
}

int staticSite(int rounds)
{
    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 1000, QStringLiteral("127.0.0.1"), 21);
    NginxServer nginx;
    const QString problem = nginx.start({{root.path(), 80, {}, {}, GeneratedSite::serverConfig()}});
    if (!problem.isEmpty()) {
        out() << "!!! nginx: " << problem << Qt::endl;
        return 1;
    }
    QTemporaryDir folder;
    QVector<double> times[2];
    long peaks[2] = {0, 0};
    const char *modes[2] = {"never", "auto"};
    int status = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        for (int mode = 0; mode < 2; ++mode) {
            const ChildRun run = runChild(QStringLiteral(CARTOLLE_CLI),
                                          {QStringLiteral("127.0.0.1"), QStringLiteral("-o"),
                                           folder.filePath(QStringLiteral("sitemap.xml")), QStringLiteral("--quiet"),
                                           QStringLiteral("--render"), QLatin1String(modes[mode])},
                                          QString(), 120000);
            if (!run.problem.isEmpty() || run.exitCode != 0) {
                out() << "!!! cartolle-cli --render " << modes[mode] << ": " << run.problem << " exit "
                      << run.exitCode << Qt::endl;
                status = 1;
                continue;
            }
            if (round == 0)
                continue; // the first round warms the disk cache and nginx
            times[mode].append(seconds(run.nanoseconds));
            peaks[mode] = qMax(peaks[mode], run.peakKb);
        }
    }
    const double never = median(times[0]);
    const double automatic = median(times[1]);
    out() << "Static 1,000-page site, cartolle-cli, median of " << rounds << " rounds each, alternating:"
          << Qt::endl;
    const QVector<int> widths{18, 10, 10, 12};
    printRow({QStringLiteral("--render"), QStringLiteral("seconds"), QStringLiteral("worst"),
              QStringLiteral("peak memory")},
             widths);
    printRule(widths);
    for (int mode = 0; mode < 2; ++mode)
        printRow({QLatin1String(modes[mode]), fixed(median(times[mode]), 3),
                  fixed(*std::max_element(times[mode].cbegin(), times[mode].cend()), 3), mb(peaks[mode])},
                 widths);
    out() << "auto / never: " << fixed(never > 0 ? automatic / never : 0, 3) << Qt::endl << Qt::endl;
    return status;
}

// Resident kilobytes of a process's field (VmRSS, VmHWM), or 0.
long statusKb(const QString &pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The browser's helper processes this program started (zygotes, the GPU
// and utility processes, render processes), and whether each renders.
QVector<QPair<QString, bool>> helperProcesses()
{
    QVector<QPair<QString, bool>> helpers;
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    QHash<QString, QString> parents;
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            parents.insert(pid, QString::fromLatin1(fields.value(1)));
        }
    }
    for (const QString &pid : pids) {
        QString up = parents.value(pid);
        bool ours = false;
        for (int depth = 0; depth < 6 && !up.isEmpty() && up != QLatin1String("0"); ++depth) {
            if (up == self) {
                ours = true;
                break;
            }
            up = parents.value(up);
        }
        if (!ours)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        if (commandLine.readAll().contains("QtWebEngineProcess"))
            helpers.append({pid, false});
    }
    // A render process is forked by a zygote and keeps its command line:
    // it is the helper whose parent is a helper.
    for (auto &helper : helpers) {
        const QString parent = parents.value(helper.first);
        helper.second = std::any_of(helpers.cbegin(), helpers.cend(),
                                    [&parent](const QPair<QString, bool> &other) { return other.first == parent; });
    }
    return helpers;
}

int renderCost(int rounds)
{
    NginxServer nginx;
    const QString problem = nginx.start(
        {{QStringLiteral(CARTOLLE_SOURCE_DIR "/tests/data/render/app"), 80, {}, {},
          QStringLiteral("location / { try_files $uri /index.html; }\n"
                         "types { text/html html; application/javascript js; application/json json; }\n")}});
    if (!problem.isEmpty()) {
        out() << "!!! nginx: " << problem << Qt::endl;
        return 1;
    }
    QStringList routes;
    for (const char *route : {"/", "/about", "/products", "/products/widget", "/products/gadget", "/guide",
                              "/contact", "/late", "/late/found"})
        routes.append(QLatin1String(route));
    WebRenderer renderer;
    QVector<double> times;
    double first = 0;
    long renderPeak = 0;
    long allPeak = 0;
    int failures = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &renderer, [&] {
        long all = 0;
        for (const auto &helper : helperProcesses()) {
            const long rss = statusKb(helper.first, "VmRSS:");
            all += rss;
            if (helper.second)
                renderPeak = qMax(renderPeak, rss);
        }
        allPeak = qMax(allPeak, all);
    });
    sample.start(20);
    for (int round = 0; round < rounds; ++round) {
        for (const QString &route : routes) {
            QEventLoop loop;
            QElapsedTimer clock;
            RenderedPage result;
            const auto connection = QObject::connect(&renderer, &PageRenderer::rendered, &loop,
                                                     [&](int, const RenderedPage &page) {
                                                         result = page;
                                                         loop.quit();
                                                     });
            clock.start();
            renderer.render(0, QStringLiteral("http://127.0.0.1") + route);
            loop.exec();
            QObject::disconnect(connection);
            const double taken = seconds(clock.nsecsElapsed());
            if (!result.problem.isEmpty())
                ++failures;
            if (round == 0 && route == routes.constFirst())
                first = taken;
            else
                times.append(taken);
        }
    }
    out() << "A rendered page of the test app, " << rounds << " rounds of " << routes.size()
          << " routes, one at a time:" << Qt::endl;
    out() << "first page (starts the browser): " << fixed(first, 3) << " s" << Qt::endl;
    out() << "other pages: median " << fixed(median(times), 3) << " s, worst "
          << fixed(*std::max_element(times.cbegin(), times.cend()), 3) << " s (" << times.size() << " pages)"
          << Qt::endl;
    out() << "render process: peak " << mb(renderPeak) << " resident; every helper process together: peak "
          << mb(allPeak) << "; this program: " << mb(statusKb(QStringLiteral("self"), "VmHWM:")) << Qt::endl;
    if (failures > 0)
        out() << "!!! " << failures << " renders failed" << Qt::endl;
    return failures > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Port 80 of our own: start again inside a private network namespace.
    if (qEnvironmentVariableIsEmpty("CARTOLLE_IN_NETNS") && qEnvironmentVariableIsEmpty("CARTOLLE_NETNS_PROBLEM")) {
        const QByteArray script = QByteArray(CARTOLLE_SOURCE_DIR) + "/tests/run-in-netns.sh";
        const QByteArray self = QFile::encodeName(selfPath());
        std::vector<char *> arguments{const_cast<char *>(script.constData()), const_cast<char *>(self.constData())};
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execv(script.constData(), arguments.data());
        std::fprintf(stderr, "bench_render: cannot run %s\n", script.constData());
        return 1;
    }
    prepareRendering();
    QGuiApplication application(argc, argv);
    const QString problem = networkNamespaceProblem();
    if (!problem.isEmpty()) {
        out() << "bench_render: " << problem << Qt::endl;
        return 1;
    }
    int rounds = 5;
    for (const QString &argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QLatin1String("--rounds=")))
            rounds = qMax(1, argument.mid(9).toInt());
    }
    int status = staticSite(rounds);
    status |= renderCost(3);
    return status;
}
