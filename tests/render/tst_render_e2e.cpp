// Sites built in the browser, crawled by cartolle-cli with its renderer
// (Qt WebEngine) against a real nginx with history routing on 127.0.0.1
// port 80, inside the test's own network namespace, where Chromium can
// reach nothing else: an app of our own whose routes and links are made by
// script (one of them 300 ms after the load), a documentation site that
// docsify builds from Markdown, a static site that must not be rendered at
// all, and pages whose scripts fight back.

#include "support/accesslog.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitemapfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString dataDir = QStringLiteral(CARTOLLE_SOURCE_DIR "/tests/data/render/");
const QString pythonDocs = QStringLiteral("/usr/share/doc/python3.11/html");

// Every route answered by the app's shell; robots.txt is not one of them.
const QString historyRouting = QStringLiteral(
    "    location = /robots.txt { return 404; }\n"
    "    location / { try_files $uri /index.html; }\n"
    "    types { text/html html; application/javascript js; application/json json; text/css css;"
    " text/markdown md; }\n");

struct CliRun
{
    int exitCode = -1;
    QByteArray err;
    QJsonObject summary; // --json
    QStringList locs;
    QByteArray sitemap;
    QVector<LoggedRequest> requests;

    QString describe() const
    {
        return QStringLiteral("exit %1\n%2").arg(exitCode).arg(QString::fromUtf8(err));
    }
};

// Serves root with history routing, crawls it with these arguments and
// reads back what came of it.
CliRun crawl(const QString &root, const QStringList &arguments, const QString &config = historyRouting,
             const QString &program = QStringLiteral(CARTOLLE_CLI))
{
    QTemporaryDir folder;
    NginxServer nginx;
    nginx.setHttpConfig(accessLogFormatConfig());
    const QString log = folder.filePath(QStringLiteral("access.log"));
    CliRun run;
    const QString problem = nginx.start({{root, 80, {}, {}, config + accessLogConfig(log)}});
    if (!problem.isEmpty()) {
        run.err = problem.toUtf8();
        return run;
    }
    const QString output = folder.filePath(QStringLiteral("sitemap.xml"));
    QProcess process;
    process.setProgram(program);
    process.setArguments(QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("-o"), output,
                                     QStringLiteral("--json")}
                         + arguments);
    // No display: the program finds its offscreen platform itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError();
    run.summary = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    run.locs = sitemapLocs(output);
    run.sitemap = readFile(output);
    nginx.stop();
    run.requests = readAccessLog(log);
    return run;
}

QStringList addresses(std::initializer_list<const char *> paths)
{
    QStringList list;
    for (const char *path : paths)
        list.append(QStringLiteral("http://127.0.0.1") + QLatin1String(path));
    return list;
}

// The documentation site with docsify installed, made before the tests by
// tests/render/install-docs-site.sh; empty, with the reason, when npm could not.
QString docsSite(QString *problem)
{
    const QString site = QStringLiteral(CARTOLLE_DOCS_SITE);
    if (QFileInfo::exists(site + QStringLiteral("/node_modules/docsify/lib/docsify.min.js")))
        return site;
    const QByteArray said = readFile(site + QStringLiteral("/npm-problem")).trimmed();
    *problem = said.isEmpty() ? QStringLiteral("the docsify site was not made (tests/render/install-docs-site.sh)")
                              : QString::fromUtf8(said);
    return QString();
}

} // namespace

class TestRenderEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsEveryRouteOnce_data();
    void listsEveryRouteOnce();
    void sameTableWhateverIsInFlight();
    void staticSiteRendersNothing();
    void hostilePagesEndWithTheirReason();
    void loadsTheBrowserOnlyToRender();
};

void TestRenderEndToEnd::initTestCase()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

void TestRenderEndToEnd::listsEveryRouteOnce_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QStringList>("rendered");
    QTest::addColumn<int>("samePages");

    // The app's /guide links to two query addresses of itself; /late/found
    // is a link the page adds 300 ms after its load; /private is nofollow.
    QTest::newRow("our own app") << QStringLiteral("app")
                                 << addresses({"/", "/about", "/products", "/guide", "/contact", "/products/widget",
                                               "/products/gadget", "/late", "/late/found"})
                                 << 2;
    // docsify writes each heading's link as a query address of its page.
    QTest::newRow("docsify") << QStringLiteral("docs") << addresses({"/", "/install", "/guide", "/faq"}) << 12;
}

void TestRenderEndToEnd::listsEveryRouteOnce()
{
    QFETCH(QString, site);
    QFETCH(QStringList, rendered);
    QFETCH(int, samePages);

    QString root = dataDir + site;
    if (site == QLatin1String("docs")) {
        QString problem;
        root = docsSite(&problem);
        if (root.isEmpty()) {
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(problem));
            QSKIP(qPrintable(problem));
        }
    }

    const CliRun never = crawl(root, {QStringLiteral("--render"), QStringLiteral("never")});
    QVERIFY2(never.exitCode == 0, qPrintable(never.describe()));
    QCOMPARE(never.locs, addresses({"/"}));
    QCOMPARE(never.summary.value(QStringLiteral("rendered")).toInt(), 0);

    const CliRun automatic = crawl(root, {QStringLiteral("--render"), QStringLiteral("auto")});
    QVERIFY2(automatic.exitCode == 0, qPrintable(automatic.describe()));
    QCOMPARE(automatic.locs, rendered);
    const QJsonObject leftOut = automatic.summary.value(QStringLiteral("leftOut")).toObject();
    QCOMPARE(leftOut.value(QStringLiteral("Same page")).toInt(), samePages);
    QCOMPARE(leftOut.size(), 1);
    QCOMPARE(automatic.summary.value(QStringLiteral("rendered")).toInt(), rendered.size() + samePages);
    QVERIFY2(automatic.err.contains(QStringLiteral("Sitemap Generation Completed (%1 pages rendered)")
                                        .arg(rendered.size() + samePages)
                                        .toUtf8()),
             automatic.err.constData());
    qInfo("%s: never %d rows, %s; auto %d rows, %s", qPrintable(site),
          never.summary.value(QStringLiteral("rows")).toInt(), qPrintable(never.locs.join(QLatin1Char(' '))),
          automatic.summary.value(QStringLiteral("rows")).toInt(), qPrintable(automatic.locs.join(QLatin1Char(' '))));
}

void TestRenderEndToEnd::sameTableWhateverIsInFlight()
{
    const QString root = dataDir + QStringLiteral("app");
    const CliRun one = crawl(root, {QStringLiteral("--connections"), QStringLiteral("1")});
    const CliRun many = crawl(root, {QStringLiteral("--connections"), QStringLiteral("32")});
    QVERIFY2(one.exitCode == 0, qPrintable(one.describe()));
    QVERIFY2(many.exitCode == 0, qPrintable(many.describe()));
    QVERIFY(!one.sitemap.isEmpty());
    QCOMPARE(many.sitemap, one.sitemap);
    QCOMPARE(many.summary.value(QStringLiteral("rows")), one.summary.value(QStringLiteral("rows")));
    QCOMPARE(many.summary.value(QStringLiteral("leftOut")), one.summary.value(QStringLiteral("leftOut")));
}

void TestRenderEndToEnd::staticSiteRendersNothing()
{
    if (!QFileInfo::exists(pythonDocs + QStringLiteral("/index.html"))) {
        if (qgetenv("CI") == "true")
            QFAIL("python3.11-doc is not installed");
        QSKIP("python3.11-doc is not installed");
    }
    // One request at a time, so that the two logs can be held side by side.
    const QString config = QStringLiteral("    default_type application/octet-stream;\n");
    const QStringList oneAtATime{QStringLiteral("--connections"), QStringLiteral("1")};
    const CliRun never = crawl(pythonDocs, oneAtATime + QStringList{QStringLiteral("--render"), QStringLiteral("never")},
                               config);
    const CliRun automatic =
        crawl(pythonDocs, oneAtATime + QStringList{QStringLiteral("--render"), QStringLiteral("auto")}, config);
    QVERIFY2(never.exitCode == 0, qPrintable(never.describe()));
    QVERIFY2(automatic.exitCode == 0, qPrintable(automatic.describe()));
    QVERIFY(never.locs.size() > 400);
    QCOMPARE(automatic.summary.value(QStringLiteral("rendered")).toInt(), 0);
    QCOMPARE(automatic.sitemap, never.sitemap);
    QCOMPARE(automatic.requests.size(), never.requests.size());
    for (qsizetype i = 0; i < never.requests.size(); ++i) {
        QCOMPARE(automatic.requests.at(i).uri, never.requests.at(i).uri);
        QCOMPARE(automatic.requests.at(i).status, never.requests.at(i).status);
    }
}

void TestRenderEndToEnd::hostilePagesEndWithTheirReason()
{
    const CliRun run = crawl(dataDir + QStringLiteral("hostile"), {QStringLiteral("--connections"), QStringLiteral("4")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The loop, the endless links and the endless fetches stop at the
    // limit; the pop-ups and dialogs are dismissed and the page read.
    QCOMPARE(run.summary.value(QStringLiteral("leftOut")).toObject(),
             QJsonObject({{QStringLiteral("Render timed out"), 3}}));
    QCOMPARE(run.locs, addresses({"/", "/popups.html", "/after.html", "/after-popups.html"}));
    QCOMPARE(run.summary.value(QStringLiteral("rendered")).toInt(), 1);
    // No pop-up was opened: nothing asked for them.
    for (const LoggedRequest &request : run.requests)
        QVERIFY2(!request.uri.startsWith("/popup-"), request.uri.constData());
}

void TestRenderEndToEnd::loadsTheBrowserOnlyToRender()
{
    // The program itself does not link the browser engine: its module does.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(CARTOLLE_CLI)});
    QVERIFY(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(!libraries.contains("WebEngine"), libraries.constData());

    // A copy of the program with no module beside it or where it is
    // installed: each page to render fails with the reason, said once.
    QTemporaryDir folder;
    const QString alone = folder.filePath(QStringLiteral("bin/cartolle-cli"));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("bin"))));
    QVERIFY(QFile::copy(QStringLiteral(CARTOLLE_CLI), alone));
    QVERIFY(QFile::setPermissions(alone, QFile::permissions(QStringLiteral(CARTOLLE_CLI))));
    const CliRun run = crawl(dataDir + QStringLiteral("app"), {QStringLiteral("--render"), QStringLiteral("always")},
                             historyRouting, alone);
    // No page could be listed.
    QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
    QCOMPARE(run.summary.value(QStringLiteral("leftOut")).toObject(),
             QJsonObject({{QStringLiteral("Renderer not installed"), 1}}));
    QCOMPARE(run.err.count("Pages cannot be rendered: "), 1);

    // With the module where an installed program looks, the same copy renders.
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral("bin/" CARTOLLE_RENDER_MODULE_DIR)));
    QVERIFY(QDir().mkpath(installed));
    QVERIFY(QFile::copy(QStringLiteral(CARTOLLE_RENDER_MODULE),
                        installed + QLatin1Char('/') + QFileInfo(QStringLiteral(CARTOLLE_RENDER_MODULE)).fileName()));
    const CliRun rendered = crawl(dataDir + QStringLiteral("app"),
                                  {QStringLiteral("--render"), QStringLiteral("always")}, historyRouting, alone);
    QVERIFY2(rendered.exitCode == 0, qPrintable(rendered.describe()));
    QVERIFY2(rendered.summary.value(QStringLiteral("rendered")).toInt() > 1, qPrintable(rendered.describe()));
    QVERIFY(!rendered.err.contains("Pages cannot be rendered"));
}

QTEST_GUILESS_MAIN(TestRenderEndToEnd)
#include "tst_render_e2e.moc"
