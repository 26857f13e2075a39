#ifndef CARTOLLE_CRAWL_CRAWLSUMMARY_H
#define CARTOLLE_CRAWL_CRAWLSUMMARY_H

#include <QMap>
#include <QString>

class QAbstractItemModel;
struct PageOutcome;

// What a crawl's table came to, counted once for every face: the window's
// status line and cartolle-cli's closing lines show the same figures.
struct CrawlSummary
{
    qsizetype pages = 0;        // the entries the sitemap writes
    QMap<QString, int> leftOut; // the other rows, by leftOutReason
    qsizetype rendered = 0;     // rows whose links were read from the page a browser built
};

// The summary of a table of the four columns with their outcomes
// (urlcolumns.h). sitemapEntries is how many entries the sitemap writes of
// it: a page whose address the sitemap writes as an earlier row's counts
// as "Same address as an earlier row".
CrawlSummary summariseCrawl(const QAbstractItemModel &table, qsizetype sitemapEntries);

// "527 pages · 1 404 Not Found · 1 not a page": the pages, then each reason
// for leaving rows out with its count, then "· 3 rendered" when pages were.
QString summaryText(const CrawlSummary &summary);

// What a status line adds for the pages a browser rendered: " (1 page
// rendered)", " (3 pages rendered)", or nothing when none was.
QString renderedNote(qsizetype rendered);

// A fetched row's outcome in full: for a page its status, content type and
// Last-Modified date ("200 OK · text/html · Last-Modified 2024-05-01"), and
// "rendered" when a browser built it; for any other row the reason it is
// left out (PageOutcome::explanation).
QString outcomeDetails(const PageOutcome &outcome);

// The status line of a crawl stopped by the user: "Stopped: N pages
// fetched, M rows", fetched being the rows the crawl cursor has passed.
QString stoppedText(quint32 fetched, int rows);

#endif
