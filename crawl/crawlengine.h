#ifndef CARTOLLE_CRAWL_CRAWLENGINE_H
#define CARTOLLE_CRAWL_CRAWLENGINE_H

#include "crawl/crawlrules.h"
#include "crawl/pageoutcome.h"
#include "crawl/robotstxt.h"
#include "crawl/urlindex.h"
#include "web/pagerequest.h"

#include <QElapsedTimer>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class QAbstractItemModel;
class CrawlStore;
class HttpClient;

namespace Orv {
namespace RaVar {
namespace Web {
class CWebSocket;
}
}
}

// The crawl, free of widgets. It walks a model of the four text columns
// (urlcolumns.h), which is both the crawl's result and its queue: rows are
// appended as links are found, and the crawl cursor walks down them in the
// order they were found. Up to connections() rows at and after the cursor
// are fetched at once, but each page is applied (its outcome kept, its
// links added, the cursor moved on) only when every row above it has been,
// so the table is the one a crawl of one page at a time builds. Whoever
// owns the model sees every row as it comes, and an edit of a cell takes
// effect when the crawl reads it.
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
    // How many requests may be in flight at once, 1 to maxConnections; a
    // server that asks to be spared (429 or 503 with Retry-After) halves it.
    // The HTTP client carries them on at most six kept-alive connections to
    // a host, or on one HTTP/2 connection.
    static constexpr int maxConnections = 64;
    // What the window and cartolle-cli keep in flight unless told otherwise.
    static constexpr int defaultConnections = 64;
    void setConnections(int connections);
    int connections() const { return m_connections; }
    // At most this many requests a second; 0 or less for no limit. A
    // Crawl-delay in robots.txt, when obeyed, widens the gap further.
    void setRequestRate(double perSecond) { m_requestRate = perSecond; }
    // The least gap between two requests in force now, in milliseconds.
    qint64 requestGapMs() const;
    // Answers held in memory, fetched and waiting for their turn, stay under
    // this many bytes together: no new fetch starts while they pass it.
    static constexpr qint64 maxHeldBytes = 256 * 1024 * 1024;
    // The HTTP client every fetch of the crawl goes through: its proxy, user
    // agent, trusted authorities and TLS session resumption.
    HttpClient *httpClient() const { return m_client; }
    // What the crawl keeps between runs, if anything (crawlstore.h): the
    // engine asks it before each fetch and tells it every row, outcome and
    // move of the cursor. Set before begin(); the engine does not own it.
    void setStore(CrawlStore *store) { m_store = store; }

    // Starts a crawl from the typed text, unless it names no host: then
    // nothing happens and the result's problem says why.
    StartHost begin(const QString &typed);
    // Stops fetching; the table stays as it is and nothing more is reported.
    void stop();
    // Goes on with a crawl that stop() cut short once its first page was
    // applied: from the crawl cursor, by the robots.txt rules already read,
    // so the rows above the cursor are not fetched again. False, and nothing
    // happens, while crawling or when no row is left at or after the cursor.
    bool resume();
    bool isCrawling() const { return m_crawling; }

    // Appends a row unless the table already holds url; false when it does.
    bool addUrlRow(const QString &url, const QString &depth, const QString &priority,
                   const QString &frequency);

    QString siteHost() const { return m_siteHost; }
    // The first page fetched: the scheme, the host and "/".
    QString startAddress() const { return m_startAddress; }
    quint32 crawlCursor() const { return m_cursor; }
    int rowCount() const;
    bool tableIsFull() const;
    // The first fetcher; the others take its time and answer limits.
    Orv::RaVar::Web::CWebSocket *fetcher() const { return m_fetches.front().fetcher; }

    // The first fetcher's two outcomes; the engine hears every fetcher itself.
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

    // One fetcher and the row it is fetching.
    struct Fetch
    {
        enum class State { Free, Fetching, Waiting, Arrived, Failed };
        Orv::RaVar::Web::CWebSocket *fetcher = nullptr;
        State state = State::Free;
        int row = -1;
        QString address;
        bool retried = false; // asked again once after a Retry-After
    };

    void fetchEnded(size_t index, bool arrived);
    void robotsArrived(Fetch &fetch);
    void robotsFailed(Fetch &fetch);
    void startPages();
    void startFetch(Fetch &fetch, int row, const QString &address);
    bool retryLater(Fetch &fetch);
    void fill();
    void applyReady();
    bool apply(Fetch &fetch);
    Fetch *fetchFor(int row);
    Fetch &freeFetch();
    Fetch &addFetch();
    int busyFetches() const;
    qint64 heldBytes() const;
    // Whether the request gap lets a fetch start now; if not, fill() is
    // called again when it does.
    bool mayStartNow();
    QString addressOf(int row) const;
    void finish(const QString &status, bool completed);
    void recordOutcome(int row, const PageOutcome &outcome);
    // The rows of an interrupted run the store holds, and its cursor.
    void restoreInterruptedRun();
    bool isBlocked(const QString &address) const;
    QVector<QString> withoutExcluded(QVector<QString> links) const;
    QString cellText(int row, int column) const;
    // The one copy of a short text that many rows hold.
    QString shared(const QString &text);

    QAbstractItemModel *m_table;
    HttpClient *m_client;
    CrawlStore *m_store = nullptr;
    std::vector<Fetch> m_fetches;
    PageRequest m_request;
    UrlIndex m_index;
    quint32 m_cursor = 0;   // the row applied next
    int m_nextRow = 0;      // the row fetched next
    int m_connections = 1;
    double m_requestRate = 0;
    QElapsedTimer m_sinceLastRequest;
    bool m_gapTimerSet = false;
    QSet<QString> m_sharedTexts; // short texts that many rows hold
    Phase m_phase = Phase::Idle;
    bool m_crawling = false;

    QString m_siteHost;
    QString m_startAddress;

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
