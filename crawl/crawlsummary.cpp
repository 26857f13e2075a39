/*
 * Counts a finished table for the status line and closing lines: pages kept, rows left out grouped
 * by reason, and rendered rows. It also formats those counts, a single row's outcome and the
 * stopped line. The counts come from each row's OutcomeRole value in the URL column.
 */
#include "crawl/crawlsummary.h"

#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"

#include <QAbstractItemModel>

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

CrawlSummary summariseCrawl(const QAbstractItemModel &table, qsizetype sitemapEntries)
{
    CrawlSummary summary;
    qsizetype pages = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QVariant data = table.data(table.index(row, UrlColumn), OutcomeRole);
        const PageOutcome outcome = data.value<PageOutcome>();
        // A row with no outcome passes nullptr, so leftOutReason decides how an unfetched row
        // counts.
        const QString reason = leftOutReason(data.isValid() ? &outcome : nullptr);
        summary.rendered += outcome.rendered;
        if (reason.isEmpty())
            ++pages;
        else
            ++summary.leftOut[reason];
    }
    // The sitemap may write fewer entries than there are page rows. The surplus goes under a "same
    // address" reason, so pages plus the left-out rows still equal the row count.
    summary.pages = qMin(pages, sitemapEntries);
    if (pages > summary.pages)
        summary.leftOut[QStringLiteral("Same address as an earlier row")] += int(pages - summary.pages);
    return summary;
}

QString summaryText(const CrawlSummary &summary)
{
    QStringList parts{summary.pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(summary.pages)};
    // QMap walks its keys in sorted order, so the reasons always appear in the same order.
    for (auto it = summary.leftOut.cbegin(); it != summary.leftOut.cend(); ++it) {
        // A reason reads as part of the line: "1 not a page", "2 404 Not Found".
        QString reason = it.key();
        // Only a capital followed by a small letter is lowered, so "404 Not Found" and a leading
        // acronym keep their case.
        if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
            reason[0] = reason.at(0).toLower();
        parts.append(QStringLiteral("%1 %2").arg(it.value()).arg(reason));
    }
    if (summary.rendered > 0)
        parts.append(QStringLiteral("%1 rendered").arg(summary.rendered));
    return parts.join(separator);
}

QString renderedNote(qsizetype rendered)
{
    if (rendered <= 0)
        return QString();
    return rendered == 1 ? QStringLiteral(" (1 page rendered)") : QStringLiteral(" (%1 pages rendered)").arg(rendered);
}

QString outcomeDetails(const PageOutcome &outcome)
{
    if (!outcome.isPage())
        return outcome.explanation();
    QStringList parts{outcome.explanation()};
    if (!outcome.contentType.isEmpty())
        parts.append(outcome.contentType);
    if (outcome.lastModified.isValid())
        parts.append(QStringLiteral("Last-Modified ") + outcome.lastModified.date().toString(Qt::ISODate));
    if (outcome.rendered)
        parts.append(QStringLiteral("rendered"));
    return parts.join(separator);
}

QString stoppedText(quint32 fetched, int rows)
{
    return QStringLiteral("Stopped: %1 pages fetched, %2 rows").arg(fetched).arg(rows);
}
