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

// Status line and type for HTTP/1.0 with no Content-Length, so a body under this header ends only
// when the server closes the connection; a page sent with it on a connection kept open never
// finishes on its own.
const QByteArray okHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Wraps each href, unescaped, in an anchor on its own line, so quotes, blanks and line breaks in
// an href reach the crawler exactly as written; links({"/a.html"}) gives <a href="/a.html">x</a>
// followed by a newline.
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
    // N counts the terminator the compiler adds to the literal, so N - 1 keeps every written byte
    // and drops only that one; bytes("a\0b") has N = 4 and yields the three bytes a, NUL, b, where
    // building from a plain const char * would stop at the NUL.
    return QByteArray(literal, qsizetype(N - 1));
}


// The misbehaving pages, in the order the start page links them.
const QList<QByteArray> misbehaviours{
    "/closed-early.html", "/reset-mid-body.html", "/slow-drip.html", "/never-closes.html",
    "/endless.html", "/nul-and-high-bytes.html", "/huge-href.html", "/odd-hrefs.html",
    "/not-found.html", "/server-error.html", "/redirect.html", "/trap/1.html", "/unterminated.html",
    "/deflate-bomb.html", "/huge-chunk-size.html", "/long-chunk-extension.html", "/longer-than-length.html",
    "/shorter-than-length.html", "/huge-header-line.html", "/many-header-lines.html",
    "/many-links.html", // last: it fills the table
};

// Ends without the blank line that closes the header, so each answer built on it appends its own
// framing headers and then "\r\n" itself.
const QByteArray head11 = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";

// Chooses the answer for one requested path; any path not named below gets a plain page with no
// links, so those links lead nowhere further, while /trap/N links /trap/N+1 and only the crawl's
// own limits end that chain.
Script hostileAnswer(const QByteArray &path)
{
    // A default script has no steps; the closed-early page sets only its end, so the connection
    // closes before a byte is sent.
    Script script;
    // The start page links every misbehaving page in the order of misbehaviours, and the test
    // later expects each of them to have been requested.
    if (path == "/") {
        script = ScriptedServer::answer(okHead + links(misbehaviours));
    } else if (path == "/closed-early.html") {
        script.end = End::Close; // not a byte of an answer
    } else if (path == "/reset-mid-body.html") {
        // The link sits in the half page sent before the reset; the test asserts it is not
        // followed, since an answer cut by a reset is not known to be the page.
        script.steps.append(Step{okHead + links({"/after-reset.html"}) + "<p>half a page", 0});
        script.end = End::Reset;
        script.endDelayMs = 20;
    } else if (path == "/slow-drip.html") {
        // The header goes out at once, then 60 steps of a single '<', each with 50 as its second
        // field, and the connection stays open; the test expects this page to end as a time-out.
        script.steps.append(Step{okHead, 0});
        for (int i = 0; i < 60; ++i)
            script.steps.append(Step{"<", 50});
        script.end = End::KeepOpen;
    } else if (path == "/never-closes.html") {
        // A whole page, but on a connection kept open: under okHead's HTTP/1.0 framing its end
        // never arrives, and the test expects its link not to be followed.
        script = ScriptedServer::answer(okHead + links({"/from-never-closes.html"}), End::KeepOpen);
    } else if (path == "/endless.html") {
        script.steps.append(Step{okHead + links({"/from-endless.html"}), 0});
        // Twenty blocks of 1 MiB after the link give about 20 MiB, past the 15 MiB cap the test
        // expects; the link comes first, so it lies in the part kept before the cut.
        const QByteArray block(1024 * 1024, 'e');
        for (int i = 0; i < 20; ++i)
            script.steps.append(Step{block, 0});
        script.end = End::KeepOpen;
    } else if (path == "/nul-and-high-bytes.html") {
        QByteArray body = okHead;
        // NUL bytes, bytes that are not valid UTF-8 and control bytes, both around and inside the
        // hrefs; the test later checks that no row's URL holds a NUL.
        body += bytes("\0\xff\xfe<a href=\"/caf\xc3\xa9\0.html\">\x80\x81</a>\0");
        body += bytes("<a href=\"\x01/nul\x7f\xa0x.html\xfe\">\0\0\0");
        script = ScriptedServer::answer(body);
    } else if (path == "/huge-href.html") {
        // A 1 MiB href followed by an ordinary link: the test wants the ordinary link found and
        // every URL's sitemap address within maxLinkLength.
        script = ScriptedServer::answer(okHead + "<a href=\"/" + QByteArray(1024 * 1024, 'h') + ".html\">x</a>"
                                        + links({"/after-huge.html"}));
    } else if (path == "/odd-hrefs.html") {
        // A query with &, markup characters, an apostrophe, a tab, a CRLF, surrounding blanks and
        // a malformed percent escape, all put in verbatim by links.
        script = ScriptedServer::answer(okHead + links({"/q.html?a=1&b=2", "/lt<gt>.html", "/it's.html",
                                                       "/tab\there.html", "/line\r\nbreak.html",
                                                       " \t/spaced.html\n", "/%41%zz.html"}));
    } else if (path == "/not-found.html") {
        // An error status whose body carries a link; the test asserts that a 404 page's links are
        // not followed.
        script = ScriptedServer::answer("HTTP/1.0 404 Not Found\r\n\r\n" + links({"/from-404.html"}));
    } else if (path == "/server-error.html") {
        // The same for a 500 answer: /from-500.html must not become a row.
        script = ScriptedServer::answer("HTTP/1.0 500 Internal Server Error\r\n\r\n" + links({"/from-500.html"}));
    } else if (path == "/redirect.html") {
        // A redirect with no body; the test expects /redirected.html to appear as a row.
        script = ScriptedServer::answer("HTTP/1.0 301 Moved Permanently\r\nLocation: /redirected.html\r\n\r\n");
    } else if (path.startsWith("/trap/")) {
        // The number sits between the six characters of "/trap/" and ".html": for "/trap/1.html"
        // indexOf gives 7, so mid(6, 1) is "1" and the page links /trap/2.html; a part that is not
        // a number gives 0 from toInt.
        const int n = path.mid(6, path.indexOf(".html") - 6).toInt();
        script = ScriptedServer::answer(okHead + links({"/trap/" + QByteArray::number(n + 1) + ".html"}));
    } else if (path == "/unterminated.html") {
        // The body stops inside an unfinished anchor; the complete link before it is still
        // expected as a row.
        script = ScriptedServer::answer(okHead + links({"/before-end.html"}) + "<a href=\"/cut-off");
    } else if (path == "/many-links.html") {
        QByteArray body = okHead;
        // Reserves about 40 bytes a line so the 200,000 appends do not keep reallocating; 200,000
        // links are far more than the 5000 rows the test allows, which is why this page is linked
        // last.
        body.reserve(200000 * 40);
        for (int i = 0; i < 200000; ++i)
            body += "<a href=\"/many/" + QByteArray::number(i) + ".html\">m</a>\n";
        script = ScriptedServer::answer(body);
    } else if (path == "/deflate-bomb.html") {
        // A few hundred KB that inflate to 200 MiB.
        static const QByteArray bomb = qCompress(links({"/from-bomb.html"}) + QByteArray(200 * 1024 * 1024, ' '), 9).mid(4);
        // qCompress puts a four-byte length before its zlib stream, and mid(4) drops it, leaving
        // the zlib stream that the deflate content coding carries; Content-Length is the
        // compressed size, and being static the costly compression happens once, before the crawl.
        script = ScriptedServer::answer(head11 + "Content-Encoding: deflate\r\nContent-Length: "
                                        + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb);
    } else if (path == "/huge-chunk-size.html") {
        // Sixteen f's announce a chunk of 2^64 - 1 bytes, and the link after it lies in no valid
        // chunk; the test expects "Broken chunked encoding".
        script = ScriptedServer::answer(head11 + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n"
                                        + links({"/from-huge-chunk.html"}));
    } else if (path == "/long-chunk-extension.html") {
        // A chunk of hex 10, that is 16 bytes, whose extension ";x=" runs on for 2 MiB before its
        // CRLF; then come the 16 bytes "<p>sixteen b</p>" and the final zero-size chunk, so the
        // framing itself is valid.
        script.steps.append(Step{head11 + "Transfer-Encoding: chunked\r\n\r\n10;x=", 0});
        for (int i = 0; i < 2; ++i)
            script.steps.append(Step{QByteArray(1024 * 1024, 'x'), 0});
        script.steps.append(Step{"\r\n<p>sixteen b</p>\r\n0\r\n\r\n", 0});
    } else if (path == "/longer-than-length.html") {
        // What follows the announced length is no part of the page.
        const QByteArray page = links({"/within-length.html"});
        // Content-Length covers exactly the first link, so the second lies past the announced end;
        // the test expects 200 OK and /smuggled.html not followed.
        script = ScriptedServer::answer(head11 + "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n"
                                        + page + links({"/smuggled.html"}));
    } else if (path == "/shorter-than-length.html") {
        // Announces 100,000 bytes but sends one short line; the expected reason is "Answer shorter
        // than announced".
        script = ScriptedServer::answer(head11 + "Content-Length: 100000\r\n\r\n" + links({"/from-short.html"}));
    } else if (path == "/huge-header-line.html") {
        // One header line of 1 MiB before the body.
        script = ScriptedServer::answer(head11 + "X-Big: " + QByteArray(1024 * 1024, 'h') + "\r\n\r\n"
                                        + links({"/from-huge-header.html"}));
    } else if (path == "/many-header-lines.html") {
        QByteArray answer = head11;
        // 100,000 lines of the 8-byte "X-L: v\r\n", about 800,000 bytes of header; like the single
        // huge line, expected to fail as "Header lines too large".
        for (int i = 0; i < 100000; ++i)
            answer += "X-L: v\r\n";
        script = ScriptedServer::answer(answer + "\r\n" + links({"/from-many-headers.html"}));
    } else {
        script = ScriptedServer::answer(okHead + "<p>plain page</p>");
    }
    return script;
}

// Peak resident memory of this process in KiB, read from the VmHWM line of Linux's
// /proc/self/status: "VmHWM:\t 123456 kB" trims to "123456 kB" and its first blank-separated field
// gives 123456. Returns -1 when the file cannot be opened or has no such line.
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

// Qt Test runs init before each test slot, and this class has one, survivesEveryMisbehaviour.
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
    // Each request is routed by its path: an empty request gets an empty Script, and any other is
    // recorded in visited before its answer is chosen, so visited lists every path in the order
    // asked.
    server.setRouter([&visited](const QByteArray &request) {
        if (request.isEmpty())
            return Script();
        visited.append(requestedPath(request));
        return hostileAnswer(visited.constLast());
    });
    QVERIFY(server.listen(80));

    // The bomb is made before the crawl: making it would hold up the server.
    hostileAnswer("/deflate-bomb.html");
    CrawlHarness crawl;
    // One second, in milliseconds: the limit that ends the slow-drip and kept-open answers.
    crawl.fetcher->setTimeLimit(1000);
    qint64 largestAnswer = 0;
    // After each retrieval the size of the fetcher's responseBytes is kept as a running maximum,
    // checked at the end against the answer cap.
    QObject::connect(crawl.fetcher, &Orv::RaVar::Web::CWebSocket::dataRetrieved, crawl.table, [&] {
        largestAnswer = qMax(largestAnswer, qint64(crawl.fetcher->responseBytes().size()));
    });
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    // Waits up to 120,000 ms, two minutes, for the crawl to finish.
    QVERIFY(crawl.waitForCompletion(120000));

    // Every misbehaving page was met, in the order the start page gave.
    for (const QByteArray &path : misbehaviours)
        QVERIFY2(visited.contains(path), path.constData());

    const QVector<TableRow> rows = crawl.rows();
    // urls is built in row order, so an index into it is also an index into explanations, which
    // reasonFor relies on.
    QStringList urls;
    for (const TableRow &row : rows)
        urls.append(row.url);

    // The pages that failed stay as rows, each with the reason it failed.
    const QStringList why = crawl.explanations();
    // Returns "(no row)" when the page has no row, so a missing row reads plainly in the failure
    // message instead of as an empty reason.
    const auto reasonFor = [&](const char *path) {
        const qsizetype at = urls.indexOf(QStringLiteral("http://127.0.0.1") + QLatin1String(path));
        return at < 0 ? QStringLiteral("(no row)") : why.value(at);
    };
    const QList<QPair<const char *, const char *>> failures{
        {"/slow-drip.html", "No answer within 25 seconds"},
        {"/never-closes.html", "No answer within 25 seconds"},
        {"/reset-mid-body.html", "Network error"},
        {"/huge-chunk-size.html", "Broken chunked encoding"},
        {"/shorter-than-length.html", "Answer shorter than announced"},
        {"/huge-header-line.html", "Header lines too large"},
        {"/many-header-lines.html", "Header lines too large"},
        {"/deflate-bomb.html", "Answer cut at 15 MiB"},
        {"/endless.html", "Answer cut at 15 MiB"},
    };
    // Each failure message names the path together with the reason actually found.
    for (const auto &[path, reason] : failures)
        QVERIFY2(reasonFor(path) == QLatin1String(reason), qPrintable(QLatin1String(path) + QStringLiteral(": ") + reasonFor(path)));
    // Bytes sent after the announced length do not make the answer fail.
    QCOMPARE(reasonFor("/longer-than-length.html"), QStringLiteral("200 OK"));
    // libcurl skips an extension a byte at a time: read whole, or, slowed
    // by a sanitizer, stopped at the test's one-second limit.
    QVERIFY2(reasonFor("/long-chunk-extension.html") == QLatin1String("200 OK")
                 || reasonFor("/long-chunk-extension.html") == QLatin1String("No answer within 25 seconds"),
             qPrintable(reasonFor("/long-chunk-extension.html")));
    // What came before the answer cap is still used.
    for (const char *found : {"/from-endless.html", "/from-bomb.html", "/after-huge.html", "/redirected.html",
                              "/before-end.html", "/trap/2.html", "/within-length.html"})
        QVERIFY2(urls.contains(QStringLiteral("http://127.0.0.1") + QLatin1String(found)), found);
    // An error page is no page of the site, and an answer whose framing
    // broke is not known to be the page: their links are not followed; nor
    // is anything sent past an answer's length.
    for (const char *notFollowed : {"/from-404.html", "/from-500.html", "/after-reset.html", "/from-huge-chunk.html",
                                    "/from-short.html", "/from-huge-header.html", "/from-many-headers.html",
                                    "/smuggled.html", "/from-never-closes.html"})
        QVERIFY2(!urls.contains(QStringLiteral("http://127.0.0.1") + QLatin1String(notFollowed)), notFollowed);

    // The bounds held: the link limit, the link length, the answer cap.
    QCOMPARE(rows.size(), 5000);
    for (const QString &url : urls) {
        // Every URL, even one from the 1 MiB href, stays within maxLinkLength once made a sitemap
        // address, stays on the crawled host and holds no NUL.
        QVERIFY2(sitemapAddress(url).size() <= maxLinkLength, qPrintable(url.left(80)));
        QVERIFY(url.startsWith(QLatin1String("http://127.0.0.1/")));
        QVERIFY(!url.contains(QChar(0)));
    }
    // The cap plus a 4096-byte margin bounds the largest answer the fetcher ever held.
    QVERIFY(largestAnswer <= Orv::RaVar::Web::CWebSocket::defaultAnswerLimit + 4096);
    // peak is in KiB, so the bound below, 1024 * 1024, is 1 GiB.
    const qint64 peak = peakMemoryKiB();
    qInfo("peak memory %lld KiB, largest answer %lld bytes, %d rows", peak, largestAnswer, int(rows.size()));
    // A loose bound, far above what the capped answers and 5000 rows need
    // (about 100 MiB, several times that under the sanitizers).
    QVERIFY2(peak < 1024 * 1024, qPrintable(QString::number(peak)));

    // The sitemap of all that is valid.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hostile.xml"));
    // The driver answers the two dialogs the save opens, in queue order: the file dialog is given
    // the path, then the message box is closed with OK; seen() records both, and the second's text
    // is the success message.
    ModalDriver driver;
    driver.queue(ModalDriver::chooseFile(file));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    QTest::mouseClick(crawl.window.findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QVERIFY(QFile::exists(file));
    QCOMPARE(driver.seen().size(), 2);
    QCOMPARE(driver.seen().at(1).text, QStringLiteral("Sitemap was save successfully"));

    QProcess xmllint;
    // Merged channels put xmllint's errors in the same output, so on failure its first 2000 bytes
    // become the test message; exit code 0 means the file matches the schema named by
    // CARTOLLE_SCHEMA.
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"), QStringLiteral(CARTOLLE_SCHEMA), file});
    QVERIFY2(xmllint.waitForFinished(60000), "xmllint did not run");
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAll().left(2000).constData());
}

// QTEST_MAIN builds the application object the window needs and runs every test slot.
QTEST_MAIN(TestHostileCrawl)
#include "tst_hostile_crawl.moc"
