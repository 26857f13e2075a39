// Whole crawls by the real window of sites served by a real nginx on
// 127.0.0.1 port 80, inside the test's own network namespace: Debian's
// Python documentation, which nobody here wrote, and a small site with every
// kind of answer. The table and the saved sitemap are held against what
// nginx logged it answered, not against a list of links made up here.

#include "sitemap/schemacheck.h"
#include "sitemap/sitemapwriter.h"
#include "support/accesslog.h"
#include "support/crawlharness.h"
#include "support/files.h"
#include "support/modaldriver.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/rowoutcomes.h"
#include "support/sitemapfile.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString origin = QStringLiteral("http://127.0.0.1");
const QString pythonDocs = QStringLiteral("/usr/share/doc/python3.11/html");

// The system's content types, as a real server has them, and the log format.
QString realServerHttpConfig()
{
    return QStringLiteral("include /etc/nginx/mime.types;\n") + accessLogFormatConfig();
}

// A server's lines for a file of no known type: Debian's nginx.conf sends it
// as octet-stream, where the fixture's default is HTML.
const QString unknownTypeConfig = QStringLiteral("default_type application/octet-stream;\n");

// The address a row's page is listed under in a sitemap.
QString listedAddress(const QString &url)
{
    return QString::fromLatin1(sitemapAddress(url));
}

// The listed addresses of the rows that answered as pages, in table order, each once.
QStringList pageAddresses(const QTableWidget *table)
{
    QStringList addresses;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString address = listedAddress(table->item(row, UrlColumn)->text());
        if (rowOutcome(table, row).isPage() && !addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

// A set as a sorted list, so that a failed comparison shows its members.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// A small HTML page with one plain link a paragraph.
QByteArray pageLinkingTo(const QString &title, const QStringList &links)
{
    QByteArray html = "<!DOCTYPE html>\n<html><head><title>" + title.toUtf8() + "</title></head><body>\n";
    for (const QString &link : links)
        html += "<p><a href=\"" + link.toUtf8() + "\">" + link.toUtf8() + "</a></p>\n";
    return html + "</body></html>\n";
}

// The addresses of the rows that were never fetched.
QStringList rowsWithoutOutcome(const QTableWidget *table)
{
    QStringList missing;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!rowHasOutcome(table, row))
            missing.append(table->item(row, UrlColumn)->text());
    }
    return missing;
}

} // namespace

class TestRealSiteEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void crawlsPythonDocumentation();
    void keepsEveryAnswerWithItsRow();

private:
    // Saves the crawl's sitemap to path through Save's dialog and checks the
    // success box's counts.
    void saveSitemap(CrawlHarness &crawl, const QString &path, const QString &counts);
};

void TestRealSiteEndToEnd::init()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
}

void TestRealSiteEndToEnd::saveSitemap(CrawlHarness &crawl, const QString &path, const QString &counts)
{
    QCOMPARE(crawl.saveSitemap(path), counts);
    QVERIFY(QFileInfo::exists(path));
    CARTOLLE_VERIFY_SITEMAP_SCHEMA(path);
}

void TestRealSiteEndToEnd::crawlsPythonDocumentation()
{
    if (!QFileInfo::exists(pythonDocs + QStringLiteral("/index.html"))) {
        if (qgetenv("CI") == "true")
            QFAIL("python3.11-doc is not installed");
        QSKIP("python3.11-doc is not installed");
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString logPath = folder.filePath(QStringLiteral("access.log"));
    NginxServer nginx;
    nginx.setHttpConfig(realServerHttpConfig());
    const QString problem = nginx.start({{pythonDocs, 80, {}, {}, unknownTypeConfig + accessLogConfig(logPath)}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    QCOMPARE(crawl.linkLimit->currentText(), QStringLiteral("5000"));
    QElapsedTimer clock;
    clock.start();
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(480000));
    const qint64 crawlMs = clock.elapsed();
    // Every answer is in the log once nginx has gone.
    nginx.stop();

    QTableWidget *table = crawl.table;
    const int rows = table->rowCount();
    QVERIFY(rows > 1);
    QVERIFY(rows < 5000);
    const QStringList unfetched = rowsWithoutOutcome(table);
    QVERIFY2(unfetched.isEmpty(), qPrintable(QStringLiteral("never fetched: ") + unfetched.join(QLatin1Char(' '))));

    // What nginx answered: each address asked for once, and every row's
    // address among them unless its fetch got no answer at all.
    const QVector<LoggedRequest> log = readAccessLog(logPath);
    QVERIFY(!log.isEmpty());
    const QHash<QByteArray, int> gets = requestCounts(log);
    QStringList fetchedTwice;
    for (auto it = gets.cbegin(); it != gets.cend(); ++it) {
        if (it.value() > 1)
            fetchedTwice.append(QString::fromLatin1(it.key()) + QStringLiteral(" x%1").arg(it.value()));
    }
    QVERIFY2(fetchedTwice.isEmpty(), qPrintable(fetchedTwice.join(QLatin1Char(' '))));
    QStringList unanswered;
    for (int row = 0; row < rows; ++row) {
        const QString address = listedAddress(table->item(row, UrlColumn)->text());
        const bool answered = address.startsWith(origin + QLatin1Char('/'))
            && gets.contains(address.mid(origin.size()).toLatin1());
        if (!answered && rowOutcome(table, row).kind != PageOutcome::Kind::Failed)
            unanswered.append(address);
    }
    QVERIFY2(unanswered.isEmpty(), qPrintable(QStringLiteral("not in nginx's log: ") + unanswered.join(QLatin1Char(' '))));

    const QStringList pages = pageAddresses(table);
    const QString sitemap = folder.filePath(QStringLiteral("sitemap.xml"));
    saveSitemap(crawl, sitemap,
                QStringLiteral("%1 addresses written, %2 left out (not fetched, failed, redirected or not a page).")
                    .arg(pages.size())
                    .arg(rows - pages.size()));
    if (QTest::currentTestFailed())
        return;

    // The sitemap lists exactly the pages nginx served as HTML, each once,
    // and exactly the rows that answered as pages, in table order.
    const QStringList locs = sitemapLocs(sitemap);
    QVERIFY(!locs.isEmpty());
    const QSet<QString> listed(locs.cbegin(), locs.cend());
    QCOMPARE(listed.size(), locs.size());
    QSet<QString> servedAsHtml;
    for (const LoggedRequest &request : log) {
        if (request.status == 200 && request.contentType.startsWith("text/html"))
            servedAsHtml.insert(origin + QString::fromLatin1(request.uri));
    }
    // A page served as HTML and not listed answered with the very bytes of
    // a page listed before it.
    QSet<QString> samePages;
    for (int row = 0; row < rows; ++row) {
        const PageOutcome outcome = rowOutcome(table, row);
        if (outcome.kind == PageOutcome::Kind::SamePage) {
            samePages.insert(listedAddress(table->item(row, UrlColumn)->text()));
            QVERIFY2(listed.contains(outcome.otherAddress), qPrintable(outcome.otherAddress));
        }
    }
    QCOMPARE(sorted(listed - servedAsHtml), QStringList());
    QCOMPARE(sorted(servedAsHtml - listed), sorted(samePages));
    for (const QString &loc : locs)
        QVERIFY2(loc.startsWith(origin + QLatin1Char('/')), qPrintable(loc));
    QCOMPARE(locs, pages);

    // The rows left out, by reason, with the first few addresses of each.
    QMap<QString, QStringList> leftOut;
    for (int row = 0; row < rows; ++row) {
        const PageOutcome outcome = rowOutcome(table, row);
        if (!outcome.isPage())
            leftOut[outcome.explanation()].append(table->item(row, UrlColumn)->text());
    }
    qInfo("Python documentation: %d rows, %lld addresses saved, %d left out, crawled in %.1f s", rows,
          qlonglong(locs.size()), rows - int(locs.size()), crawlMs / 1000.0);
    for (auto it = leftOut.cbegin(); it != leftOut.cend(); ++it)
        qInfo("  left out: %lld x %s (%s%s)", qlonglong(it.value().size()), qPrintable(it.key()),
              qPrintable(it.value().mid(0, 3).join(QStringLiteral(", "))), it.value().size() > 3 ? ", ..." : "");
}

void TestRealSiteEndToEnd::keepsEveryAnswerWithItsRow()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const auto page = [&](const QString &name, const QStringList &links) {
        return writeFile(root.filePath(name), pageLinkingTo(name, links));
    };
    // The start page's links are fetched first, then old.html's target
    // (mid.html), a.html's (more.html), mid.html's (new.html) and the first of
    // more.html's: twelve rows, so the table is full with the deep pages to go.
    QVERIFY(page(QStringLiteral("index.html"),
                 {QStringLiteral("old.html"), QStringLiteral("a.html"), QStringLiteral("b.html"),
                  QStringLiteral("missing.html"), QStringLiteral("secret/"), QStringLiteral("manual.pdf"),
                  QStringLiteral("logo.png"), QStringLiteral("http://www.127.0.0.1/page.html")}));
    QVERIFY(page(QStringLiteral("a.html"), {QStringLiteral("/"), QStringLiteral("more.html")}));
    QVERIFY(page(QStringLiteral("b.html"), {QStringLiteral("a.html"), QStringLiteral("/")}));
    QVERIFY(page(QStringLiteral("new.html"), {QStringLiteral("/")}));
    QVERIFY(page(QStringLiteral("page.html"), {QStringLiteral("/")}));
    QStringList deep;
    const int deepPages = 15;
    for (int i = 1; i <= deepPages; ++i) {
        deep.append(QStringLiteral("d%1.html").arg(i));
        QVERIFY(page(deep.last(), {QStringLiteral("d%1.html").arg(i % deepPages + 1)}));
    }
    QVERIFY(page(QStringLiteral("more.html"), deep));
    QVERIFY(writeFile(root.filePath(QStringLiteral("secret/notes.txt")), "no index here\n"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("manual.pdf")), "%PDF-1.4\n%%EOF\n"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("logo.png")), "\x89PNG\r\n\x1a\n"));
    const int limit = 12;
    QVERIFY(5 + deepPages > limit);

    NginxServer nginx;
    nginx.setHttpConfig(realServerHttpConfig());
    const QString config = unknownTypeConfig + QStringLiteral("location = /old.html { return 301 /mid.html; }\n"
                                          "location = /mid.html { return 302 /new.html; }\n");
    const QString problem = nginx.start({{root.path(), 80, {}, {}, config}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    CrawlHarness crawl;
    crawl.linkLimit->setCurrentText(QString::number(limit));
    crawl.beginCrawl(QStringLiteral("127.0.0.1"));
    QVERIFY(crawl.waitForCompletion(120000));
    QTableWidget *table = crawl.table;
    QCOMPARE(table->rowCount(), limit);
    QCOMPARE(rowsWithoutOutcome(table), QStringList());

    QMap<QString, QString> answers;
    for (int row = 0; row < table->rowCount(); ++row)
        answers.insert(table->item(row, UrlColumn)->text(), rowOutcome(table, row).explanation());
    const QString ok = QStringLiteral("200 OK");
    const QMap<QString, QString> expected{
        {origin + QStringLiteral("/"), ok},
        {origin + QStringLiteral("/old.html"), QStringLiteral("Redirects to http://127.0.0.1/mid.html")},
        {origin + QStringLiteral("/a.html"), ok},
        {origin + QStringLiteral("/b.html"), ok},
        {origin + QStringLiteral("/missing.html"), QStringLiteral("404 Not Found")},
        {origin + QStringLiteral("/secret/"), QStringLiteral("403 Forbidden")},
        {origin + QStringLiteral("/manual.pdf"), QStringLiteral("Not a page: application/pdf")},
        {QStringLiteral("http://www.127.0.0.1/page.html"), QStringLiteral("Host not found")},
        {origin + QStringLiteral("/mid.html"), QStringLiteral("Redirects to http://127.0.0.1/new.html")},
        {origin + QStringLiteral("/more.html"), ok},
        {origin + QStringLiteral("/new.html"), ok},
        {origin + QStringLiteral("/d1.html"), ok},
    };
    QCOMPARE(answers, expected);
    QVERIFY(!answers.contains(origin + QStringLiteral("/logo.png")));

    // A row the sitemap leaves out is greyed and says why; a page is not.
    const QVariant grey = crawl.window.palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < table->rowCount(); ++row) {
        const PageOutcome outcome = rowOutcome(table, row);
        for (int column = 0; column < UrlColumnCount; ++column) {
            const QTableWidgetItem *cell = table->item(row, column);
            QVERIFY(cell);
            const QString where = table->item(row, UrlColumn)->text() + QStringLiteral(" column %1").arg(column);
            QVERIFY2((cell->data(Qt::ForegroundRole) == grey) == !outcome.isPage(), qPrintable(where));
            QCOMPARE(cell->data(Qt::ToolTipRole).toString(), outcome.explanation());
        }
    }

    const QStringList pages = pageAddresses(table);
    QCOMPARE(pages.size(), 6);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sitemap = folder.filePath(QStringLiteral("sitemap.xml"));
    saveSitemap(crawl, sitemap,
                QStringLiteral("6 addresses written, 6 left out (not fetched, failed, redirected or not a page)."));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sitemapLocs(sitemap), pages);
}

QTEST_MAIN(TestRealSiteEndToEnd)
#include "tst_realsite_e2e.moc"
