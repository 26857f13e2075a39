// What a crawl came to, in the figures the window's status line and
// cartolle-cli both show, and a row's outcome in full.

#include "crawl/crawlsummary.h"
#include "crawl/pageoutcome.h"
#include "crawl/urltablemodel.h"
#include "sitemap/sitemapwriter.h"

#include <QTest>

namespace {

// Builds an outcome of the given kind. The status, reason and content type default to 200 OK
// text/html, and every other field keeps its default.
PageOutcome outcome(PageOutcome::Kind kind, int status = 200, const char *reason = "OK",
                    const char *contentType = "text/html")
{
    PageOutcome result;
    result.kind = kind;
    result.status = status;
    result.reason = QString::fromLatin1(reason);
    result.contentType = QString::fromLatin1(contentType);
    return result;
}

// Goes through outcomeOfFailure, so test rows hold the same outcome the crawl stores for that
// failure.
PageOutcome failed(FetchFailure failure)
{
    return outcomeOfFailure(failure);
}

// A row of the table: its address and, unless it was never fetched, its outcome.
struct Row
{
    const char *url;
    // An empty outcome leaves the row without OutcomeRole data, which the summary counts as not
    // fetched.
    std::optional<PageOutcome> outcome;
};

// Appends each row at the end, sets its URL text, and stores the outcome under OutcomeRole on that
// same cell only when one is given.
void fill(UrlTableModel &table, const QVector<Row> &rows)
{
    for (const Row &row : rows) {
        const int at = table.rowCount();
        table.insertRow(at);
        table.setData(table.index(at, UrlColumn), QString::fromLatin1(row.url));
        if (row.outcome)
            table.setData(table.index(at, UrlColumn), QVariant::fromValue(*row.outcome), OutcomeRole);
    }
}

} // namespace

// Lets QVector<Row> serve as a QTest data column.
Q_DECLARE_METATYPE(QVector<Row>)

class TestCrawlSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsEachRowOnce_data();
    void countsEachRowOnce();
    void detailsAnOutcome_data();
    void detailsAnOutcome();
    void saysHowFarAStoppedCrawlGot();
    void saysHowManyPagesWereRendered_data();
    void saysHowManyPagesWereRendered();
};

void TestCrawlSummary::countsEachRowOnce_data()
{
    QTest::addColumn<QVector<Row>>("rows");
    QTest::addColumn<qsizetype>("pages");
    QTest::addColumn<QString>("text");

    const PageOutcome page = outcome(PageOutcome::Kind::Page);
    // Singular "page" only for exactly one.
    QTest::newRow("empty table") << QVector<Row>{} << qsizetype(0) << "0 pages";
    QTest::newRow("one page") << QVector<Row>{{"http://h/", page}} << qsizetype(1) << "1 page";
    QTest::newRow("the issue's crawl")
        << QVector<Row>{{"http://h/", page},
                        {"http://h/a", page},
                        {"http://h/gone", outcome(PageOutcome::Kind::HttpError, 404, "Not Found")},
                        {"http://h/a.pdf", outcome(PageOutcome::Kind::NotAPage, 200, "OK", "application/pdf")}}
        << qsizetype(2) << "2 pages \u00B7 1 404 Not Found \u00B7 1 not a page";
    // Rows failing for the same reason share one figure: two HostNotFound rows read "2 host not
    // found".
    QTest::newRow("every kind of row left out")
        << QVector<Row>{{"http://h/", page},
                        {"http://h/moved", outcome(PageOutcome::Kind::Redirect, 301, "Moved Permanently")},
                        {"http://h/x", failed(FetchFailure::HostNotFound)},
                        {"http://h/y", failed(FetchFailure::HostNotFound)},
                        {"http://h/private", outcome(PageOutcome::Kind::Blocked)},
                        {"http://h/later", std::nullopt}}
        << qsizetype(1)
        << "1 page \u00B7 1 blocked by robots.txt \u00B7 2 host not found \u00B7 1 not fetched \u00B7 1 redirect";
    // Two rows the sitemap writes as one address are one entry.
    QTest::newRow("same address twice")
        << QVector<Row>{{"http://h/a b", page}, {"http://h/a%20b", page}, {"http://h/c", page}}
        << qsizetype(2) << "2 pages \u00B7 1 same address as an earlier row";
    // Rendered pages: counted among pages and among rows left out alike.
    PageOutcome rendered = page;
    rendered.rendered = true;
    PageOutcome samePage = rendered;
    samePage.kind = PageOutcome::Kind::SamePage;
    samePage.otherAddress = QStringLiteral("http://h/guide");
    PageOutcome timedOut = page;
    timedOut.kind = PageOutcome::Kind::RenderFailed;
    timedOut.renderProblem = QStringLiteral("Render timed out");
    // Pages are /, /guide and /static. The same-page row inherits rendered from its copy, so "3
    // rendered" spans a written page count and a left-out one.
    QTest::newRow("rendered pages")
        << QVector<Row>{{"http://h/", rendered},
                        {"http://h/guide", rendered},
                        {"http://h/guide?id=install", samePage},
                        {"http://h/loop", timedOut},
                        {"http://h/static", page}}
        << qsizetype(3) << "3 pages \u00B7 1 render timed out \u00B7 1 same page \u00B7 3 rendered";
}

void TestCrawlSummary::countsEachRowOnce()
{
    QFETCH(QVector<Row>, rows);
    QFETCH(qsizetype, pages);
    QFETCH(QString, text);

    UrlTableModel table;
    fill(table, rows);
    // The written count comes from the sitemap's own row selection, so duplicates and left-out
    // kinds match what would be written.
    const CrawlSummary summary = summariseCrawl(table, sitemapRows(table).size());
    QCOMPARE(summary.pages, pages);
    int leftOut = 0;
    for (int count : summary.leftOut)
        leftOut += count;
    // Every row is counted once: written, or left out for one reason.
    QCOMPARE(summary.pages + leftOut, qsizetype(rows.size()));
    QCOMPARE(summaryText(summary), text);
}

// A written page shows its status, content type and, if known, its Last-Modified date. A left-out
// kind shows only its reason.
void TestCrawlSummary::detailsAnOutcome_data()
{
    QTest::addColumn<PageOutcome>("outcome");
    QTest::addColumn<QString>("details");

    PageOutcome dated = outcome(PageOutcome::Kind::Page);
    // 23:59 UTC prints as 2024-05-01: only the date is shown.
    dated.lastModified = QDateTime(QDate(2024, 5, 1), QTime(23, 59), Qt::UTC);
    QTest::newRow("page with Last-Modified") << dated << "200 OK \u00B7 text/html \u00B7 Last-Modified 2024-05-01";
    QTest::newRow("page without") << outcome(PageOutcome::Kind::Page, 203, "Non-Authoritative Information",
                                             "application/xhtml+xml")
                                  << "203 Non-Authoritative Information \u00B7 application/xhtml+xml";
    // A row the sitemap leaves out keeps its reason.
    QTest::newRow("404") << outcome(PageOutcome::Kind::HttpError, 404, "Not Found") << "404 Not Found";
    QTest::newRow("not a page") << outcome(PageOutcome::Kind::NotAPage, 200, "OK", "application/pdf")
                                << "Not a page: application/pdf";
    QTest::newRow("failed") << failed(FetchFailure::HostNotFound) << "Host not found";
    PageOutcome samePage = outcome(PageOutcome::Kind::SamePage);
    samePage.otherAddress = QStringLiteral("http://h/guide");
    QTest::newRow("same rendered page") << samePage << "Same page as http://h/guide";
    PageOutcome rendered = outcome(PageOutcome::Kind::Page);
    rendered.rendered = true;
    QTest::newRow("rendered page") << rendered << "200 OK \u00B7 text/html \u00B7 rendered";
    PageOutcome timedOut = outcome(PageOutcome::Kind::RenderFailed);
    timedOut.renderProblem = QStringLiteral("Render timed out");
    QTest::newRow("render timed out") << timedOut << "Render timed out";
}

void TestCrawlSummary::detailsAnOutcome()
{
    QFETCH(PageOutcome, outcome);
    QFETCH(QString, details);
    QCOMPARE(outcomeDetails(outcome), details);
}

void TestCrawlSummary::saysHowFarAStoppedCrawlGot()
{
    // Fetched pages first, then all rows; zero still prints as numbers.
    QCOMPARE(stoppedText(527, 1204), QStringLiteral("Stopped: 527 pages fetched, 1204 rows"));
    QCOMPARE(stoppedText(0, 0), QStringLiteral("Stopped: 0 pages fetched, 0 rows"));
}

void TestCrawlSummary::saysHowManyPagesWereRendered_data()
{
    QTest::addColumn<qsizetype>("rendered");
    QTest::addColumn<QString>("note");
    QTest::newRow("none") << qsizetype(0) << QString();
    // Empty for zero. Otherwise it carries a leading space to append to other text, with "page"
    // singular at one.
    QTest::newRow("one") << qsizetype(1) << " (1 page rendered)";
    QTest::newRow("many") << qsizetype(16) << " (16 pages rendered)";
}

void TestCrawlSummary::saysHowManyPagesWereRendered()
{
    QFETCH(qsizetype, rendered);
    QFETCH(QString, note);
    QCOMPARE(renderedNote(rendered), note);
}

// Guiless, since only the model and text functions are used.
QTEST_GUILESS_MAIN(TestCrawlSummary)
#include "tst_crawlsummary.moc"
