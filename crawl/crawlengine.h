#ifndef CARTOLLE_CRAWL_CRAWLENGINE_H
#define CARTOLLE_CRAWL_CRAWLENGINE_H

#include "crawl/crawlrules.h"
#include "crawl/pageoutcome.h"
#include "crawl/robotstxt.h"
#include "crawl/urlindex.h"
#include "web/pagerequest.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QAbstractItemModel;

namespace Orv {
namespace RaVar {
namespace Web {
class CWebSocket;
}
}
}

// The crawl, free of widgets. It walks a model of the four text columns
// (urlcolumns.h), which is both the crawl's result and its queue: rows are
// appended as links are found, and the crawl cursor fetches them one by one
// in the order they were found. Whoever owns the model sees every row as it
// comes, and an edit of a cell takes effect when the crawl reads it.
class CrawlEngine : public QObject
{
    Q_OBJECT

public:
    explicit CrawlEngine(QAbstractItemModel *table, QObject *parent = nullptr);
    ~CrawlEngine() override;

    // The choices a crawl reads when it needs them: the start priority when
    // the start row is added, the others each time a page is applied.
    void setStartPriority(const QString &priority) { m_startPriority = priority; }
    void setFrequency(const QString &frequency) { m_frequency = frequency; }
    void setFilterText(const QString &text) { m_filterText = text; }
    void setExcludeTexts(const QStringList &texts) { m_excludeTexts = texts; }
    // The most rows the table may hold; 0 or less for no limit.
    void setLinkLimit(int limit) { m_linkLimit = limit; }
    // Whether robots.txt is read and obeyed (it is unless told otherwise).
    void setObeyRobots(bool obey) { m_obeyRobots = obey; }

    // Starts a crawl from the typed text, unless it names no host: then
    // nothing happens and the result's problem says why.
    StartHost begin(const QString &typed);
    // Stops fetching; the table stays as it is and nothing more is reported.
    void stop();
    bool isCrawling() const { return m_crawling; }

    // Appends a row unless the table already holds url; false when it does.
    bool addUrlRow(const QString &url, const QString &depth, const QString &priority,
                   const QString &frequency);
    // The site's links on a page, absolute and in page order, each once.
    QVector<QString> extractLinks(const QString &pageText, const QString &pageAddress) const;

    QString siteHost() const { return m_siteHost; }
    // The first page fetched: the scheme, the host and "/".
    QString startAddress() const { return m_startAddress; }
    quint32 crawlCursor() const { return m_cursor; }
    int rowCount() const;
    bool tableIsFull() const;
    Orv::RaVar::Web::CWebSocket *fetcher() const { return m_fetcher; }

    // The fetcher's two outcomes; connected to the fetcher by the engine.
    void pageArrived();
    void pageFailed();

Q_SIGNALS:
    // The progress line after a row was added: "Extracted N URLs, P% ...".
    void progressChanged(const QString &text);
    // A row's fetch came to this outcome (kept with the row as OutcomeRole).
    void outcomeRecorded(int row, const PageOutcome &outcome);
    // A page of the table has been handled: its outcome kept, its links
    // added, and the next fetch started or the crawl finished.
    void pageHandled();
    // The crawl is over: "Sitemap Generation Completed", or why it could not
    // start or go on. completed is false when it could not start.
    void finished(const QString &status, bool completed);

private:
    enum class Phase { Idle, Robots, Pages };

    void robotsArrived();
    void robotsFailed();
    void startPages();
    void fetchPage(const QString &address);
    void advance();
    void finish(const QString &status, bool completed);
    void recordOutcome(int row, const PageOutcome &outcome);
    bool isBlocked(const QString &address) const;
    QVector<QString> withoutExcluded(QVector<QString> links) const;
    QString cellText(int row, int column) const;

    QAbstractItemModel *m_table;
    Orv::RaVar::Web::CWebSocket *m_fetcher;
    PageRequest m_request;
    UrlIndex m_index;
    quint32 m_cursor = 0;
    Phase m_phase = Phase::Idle;
    bool m_crawling = false;

    QString m_siteHost;
    QString m_startAddress;
    QString m_pageAddress; // the address being fetched: the base of its relative links

    QString m_startPriority = QStringLiteral("1");
    QString m_frequency = QStringLiteral("Weekly");
    QString m_filterText;
    QStringList m_excludeTexts;
    int m_linkLimit = 0;
    bool m_obeyRobots = true;

    RobotsRules m_robots = RobotsRules::allowAll();
    QStringList m_robotsOrigins; // the scheme and authority the rules are for
    int m_robotsRedirects = 0;
    QString m_robotsNote;        // why every page is blocked, when it is
};

#endif
