// One crawl by the real window meets every way a server can misbehave: it
// must complete, keep the failed pages as rows, stay within its bounds and
// save a sitemap that the official schema accepts.

#include "crawl/linkextractor.h"
#include "support/crawlharness.h"
#include "support/modaldriver.h"
#include "support/netns.h"
#include "support/scriptedserver.h"
#include "support/scriptedsite.h"
#include "web/cwebsocket.h"
#include "sitemap/sitemapwriter.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using Script = ScriptedServer::Script;
using Step = ScriptedServer::Step;
using End = ScriptedServer::End;

namespace {

const QByteArray okHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

QByteArray links(const QList<QByteArray> &hrefs)
{
    QByteArray body;
    for (const QByteArray &href : hrefs)
        body += "<a href=\"" + href + "\">x</a>\n";
    return body;
}

// A literal's bytes, NUL bytes included.
template<std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}


// The misbehaving pages, in the order the start page links them.
const QList<QByteArray> misbehaviours{
    "/closed-early.html", "/reset-mid-body.html", "/slow-drip.html", "/never-closes.html",
    "/endless.html", "/nul-and-high-bytes.html", "/huge-href.html", "/odd-hrefs.html",
    "/not-found.html", "/server-error.html", "/redirect.html", "/trap/1.html", "/unterminated.html",
    "/many-links.html",
};

Script hostileAnswer(const QByteArray &path)
{
    Script script;
    if (path == "/") {
        script = ScriptedServer::answer(okHead + links(misbehaviours));
    } else if (path == "/closed-early.html") {
        script.end = End::Close; // not a byte of an answer
    } else if (path == "/reset-mid-body.html") {
        script.steps.append(Step{okHead + links({"/after-reset.html"}) + "<p>half a page", 0});
        script.end = End::Reset;
        script.endDelayMs = 20;
    } else if (path == "/slow-drip.html") {
        script.steps.append(Step{okHead, 0});
        for (int i = 0; i < 60; ++i)
            script.steps.append(Step{"<", 50});
        script.end = End::KeepOpen;
    } else if (path == "/never-closes.html") {
        script = ScriptedServer::answer(okHead + links({"/from-never-closes.html"}), End::KeepOpen);
    } else if (path == "/endless.html") {
        script.steps.append(Step{okHead + links({"/from-endless.html"}), 0});
        const QByteArray block(1024 * 1024, 'e');
        for (int i = 0; i < 20; ++i)
            script.steps.append(Step{block, 0});
        script.end = End::KeepOpen;
    } else if (path == "/nul-and-high-bytes.html") {
        QByteArray body = okHead;
        body += bytes("\0\xff\xfe<a href=\"/caf\xc3\xa9\0.html\">\x80\x81</a>\0");
        body += bytes("<a href=\"\x01/nul\x7f\xa0x.html\xfe\">\0\0\0");
        script = ScriptedServer::answer(body);
    } else if (path == "/huge-href.html") {
        script = ScriptedServer::answer(okHead + "<a href=\"/" + QByteArray(1024 * 1024, 'h') + ".html\">x</a>"
                                        + links({"/after-huge.html"}));
    } else if (path == "/odd-hrefs.html") {
        script = ScriptedServer::answer(okHead + links({"/q.html?a=1&b=2", "/lt<gt>.html", "/it's.html",
                                                       "/tab\there.html", "/line\r\nbreak.html",
                                                       " \t/spaced.html\n", "/%41%zz.html"}));
    } else if (path == "/not-found.html") {
        script = ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n" + links({"/from-404.html"}));
    } else if (path == "/server-error.html") {
        script = ScriptedServer::answer("HTTP/1.0 500 Internal Server Error\r\n\r\n" + links({"/from-500.html"}));
    } else if (path == "/redirect.html") {
        script = ScriptedServer::answer("HTTP/1.0 301 Moved Permanently\r\nLocation: /redirected.html\r\n\r\n");
    } else if (path.startsWith("/trap/")) {
        const int n = path.mid(6, path.indexOf(".html") - 6).toInt();
        script = ScriptedServer::answer(okHead + links({"/trap/" + QByteArray::number(n + 1) + ".html"}));
    } else if (path == "/unterminated.html") {
        script = ScriptedServer::answer(okHead + links({"/before-end.html"}) + "<a href=\"/cut-off");
    } else if (path == "/many-links.html") {
        QByteArray body = okHead;
        body.reserve(200000 * 40);
        for (int i = 0; i < 200000; ++i)
            body += "<a href=\"/many/" + QByteArray::number(i) + ".html\">m</a>\n";
        script = ScriptedServer::answer(body);
    } else {
        script = ScriptedServer::answer(okHead + "<p>plain page</p>");
    }
    return script;
}

qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestHostileCrawl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void survivesEveryMisbehaviour();
};

void TestHostileCrawl::init()
{
    CARTOLLE_REQUIRE_NETNS();
}

void TestHostileCrawl::survivesEveryMisbehaviour()
{
    ScriptedServer server;
    QList<QByteArray> visited;
    server.setRouter([&visited](const QByteArray &request) {
        if (request.isEmpty())
            return Script();
        visited.append(requestedPath(request));
        return hostileAnswer(visited.constLast());
    });
    QVERIFY(server.listen(80));

    CrawlHarness crawl;
    crawl.fetcher->setTimeLimit(1000);
    qint64 largestAnswer = 0;
    QObject::connect(crawl.fetcher, &Orv::RaVar::Web::CWebSocket::dataRetrieved, crawl.table, [&] {
        largestAnswer = qMax(largestAnswer, qint64(crawl.fetcher->responseText().size()));
    });
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(120000));

    // Every misbehaving page was met, in the order the start page gave.
    for (const QByteArray &path : misbehaviours)
        QVERIFY2(visited.contains(path), path.constData());

    const QVector<TableRow> rows = crawl.rows();
    QStringList urls;
    for (const TableRow &row : rows)
        urls.append(row.url);

    // The pages that failed stay as rows.
    for (const char *failed : {"/slow-drip.html", "/never-closes.html"})
        QVERIFY2(urls.contains(QStringLiteral("http://127.0.0.1") + QLatin1String(failed)), failed);
    // What came before a failure, a reset or the answer cap is still used.
    for (const char *found : {"/after-reset.html", "/from-endless.html", "/after-huge.html", "/redirected.html",
                              "/before-end.html", "/trap/2.html"})
        QVERIFY2(urls.contains(QStringLiteral("http://127.0.0.1") + QLatin1String(found)), found);
    // An error page is no page of the site: its links are not followed.
    for (const char *notFollowed : {"/from-404.html", "/from-500.html"})
        QVERIFY2(!urls.contains(QStringLiteral("http://127.0.0.1") + QLatin1String(notFollowed)), notFollowed);
    QVERIFY(!urls.contains(QStringLiteral("http://127.0.0.1/from-never-closes.html")));

    // The bounds held: the link limit, the link length, the answer cap.
    QCOMPARE(rows.size(), 5000);
    for (const QString &url : urls) {
        QVERIFY2(sitemapAddress(url).size() <= maxLinkLength, qPrintable(url.left(80)));
        QVERIFY(url.startsWith(QLatin1String("http://127.0.0.1/")));
        QVERIFY(!url.contains(QChar(0)));
    }
    QVERIFY(largestAnswer <= Orv::RaVar::Web::CWebSocket::defaultAnswerLimit);
    const qint64 peak = peakMemoryKiB();
    qInfo("peak memory %lld KiB, largest answer %lld bytes, %d rows", peak, largestAnswer, int(rows.size()));
    // A loose bound, far above what the capped answers and 5000 rows need
    // (about 100 MiB, several times that under the sanitizers).
    QVERIFY2(peak < 1024 * 1024, qPrintable(QString::number(peak)));

    // The sitemap of all that is valid.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hostile.xml"));
    ModalDriver driver;
    driver.queue(ModalDriver::chooseFile(file));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    QTest::mouseClick(crawl.window.findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QVERIFY(QFile::exists(file));
    QCOMPARE(driver.seen().size(), 2);
    QCOMPARE(driver.seen().at(1).text, QStringLiteral("Sitemap was save successfully"));

    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"), QStringLiteral(CARTOLLE_SCHEMA), file});
    QVERIFY2(xmllint.waitForFinished(60000), "xmllint did not run");
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAll().left(2000).constData());
}

QTEST_MAIN(TestHostileCrawl)
#include "tst_hostile_crawl.moc"
