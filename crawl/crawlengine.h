#ifndef CARTOLLE_CRAWL_CRAWLENGINE_H
#define CARTOLLE_CRAWL_CRAWLENGINE_H

#include "crawl/crawlrules.h"
#include "crawl/inflightlimit.h"
#include "crawl/linkextractor.h"
#include "crawl/pageoutcome.h"
#include "crawl/pagereaders.h"
#include "crawl/pagerenderer.h"
#include "crawl/robotstxt.h"
#include "crawl/urlindex.h"
#include "web/pagerequest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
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
    // a host, or over HTTP/2 on two connections or more, each carrying half
    // (on one through a proxy).
    static constexpr int maxConnections = 64;
    void setConnections(int connections);
    // Or as many as the server's answer time allows (inflightlimit.h): from
    // defaultConnections, between leastAdaptive and mostAdaptive. This is
    // what the window and cartolle-cli do unless told a number; a server
    // that asks to be spared halves it and stops it from growing again.
    static constexpr int defaultConnections = 64;
    static constexpr int leastAdaptive = 8;
    static constexpr int mostAdaptive = 128;
    void setAdaptiveConnections();
    bool adaptsConnections() const { return m_adaptive.has_value(); }
    int connections() const { return m_connections; }
    // At most this many requests a second; 0 or less for no limit. A
    // Crawl-delay in robots.txt, when obeyed, widens the gap further.
    void setRequestRate(double perSecond) { m_requestRate = perSecond; }
    // The least gap between two requests in force now, in milliseconds.
    qint64 requestGapMs() const;
    // Answers held in memory, fetched and waiting for their turn, stay under
    // this many bytes together: no new fetch starts while they pass it.
    static constexpr qint64 maxHeldBytes = 256 * 1024 * 1024;
    // Fetches in flight and answers waiting for their turn, together.
    static constexpr int maxFetches = 4 * mostAdaptive;
    // The HTTP client every fetch of the crawl goes through: its proxy, user
    // agent, trusted authorities and TLS session resumption.
    HttpClient *httpClient() const { return m_client; }
    // What the crawl keeps between runs, if anything (crawlstore.h): the
    // engine asks it before each fetch and tells it every row, outcome and
    // move of the cursor. Set before begin(); the engine does not own it.
    void setStore(CrawlStore *store) { m_store = store; }

    // Pages built in a browser: the renderer the engine hands them to (none
    // by default, or nullptr: every page is read as the server sent it) and
    // which pages it renders (needsRendering). A page to render keeps its
    // row waiting until its rendered document is read; at most
    // PageRenderer::maxAtOnce render at once, ahead of the cursor as fetches
    // go, and the rendered links join the table in document order, so the
    // table is the one a crawl of one page at a time builds. A later
    // rendered page whose text is an earlier listed row's is SamePage.
    void setRenderer(PageRenderer *renderer, RenderMode mode);
    RenderMode renderMode() const { return m_renderer ? m_renderMode : RenderMode::Never; }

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

    // One fetcher and the row it is fetching: -1 for robots.txt, and
    // aheadRow for a link of a page still waiting for its turn, fetched
    // before it is a row so that the row finds its answer there.
    static constexpr int aheadRow = -2;
    struct Fetch
    {
        // Reading: the answer has come and is being read off the crawl's
        // thread; Arrived once it has been read.
        enum class State { Free, Fetching, Waiting, Reading, Arrived, Failed };
        Orv::RaVar::Web::CWebSocket *fetcher = nullptr;
        State state = State::Free;
        quint64 serial = 0; // which fetch of this place a reading belongs to
        int row = -1;
        QString address;
        bool retried = false; // asked again once after a Retry-After
        // The page read as it arrived, and the include text it was read with.
        std::optional<PageReading> reading;
        QString readWithFilter;
        // Rendering: whether the page waits for, is in, or is back from the
        // renderer, and what the renderer made of it.
        enum class Render { No, Wanted, Running, Done };
        Render render = Render::No;
        QString robotsTag;
        RenderedPage rendered;
    };

    void fetchEnded(size_t index, bool arrived);
    // Pages are read on the reader threads, as they arrive; what a page
    // gave is taken on the crawl's thread.
    void startReading(size_t index);
    void takeReadings();
    void readingEnded(PageReaders::Reading &reading);
    void robotsArrived(Fetch &fetch);
    void robotsFailed(Fetch &fetch);
    void startPages();
    void startFetch(Fetch &fetch, int row, const QString &address);
    bool retryLater(Fetch &fetch);
    // Starts fetches for the rows next in turn; true when a row took over a
    // fetch made ahead of it that has already ended.
    bool fill();
    // Fetches, ahead of their rows, the links of a page waiting for its turn.
    void fetchAheadFrom(const Fetch &fetch);
    Fetch *aheadFetchFor(const QString &address);
    int aheadFetches() const;
    void applyReady();
    bool apply(Fetch &fetch);
    Fetch *fetchFor(int row);
    Fetch &freeFetch();
    Fetch &addFetch();
    int busyFetches() const;
    int fetchesInFlight() const; // requests under way, or waiting out a Retry-After
    int rowFetchesBusy() const;  // busy fetches that belong to rows
    qint64 heldBytes() const;
    // Whether the request gap lets a fetch start now; if not, fill() is
    // called again when it does.
    bool mayStartNow();
    QString addressOf(int row) const;
    void finish(const QString &status, bool completed);
    // Rendering (crawlengine_render.cpp).
    void readForRendering(Fetch &fetch);
    void startRenders();
    void renderEnded(int ticket, const RenderedPage &page);
    PageReading renderedReading(Fetch &fetch, int row);
    void cancelRenders();
    void recordOutcome(int row, const PageOutcome &outcome, const QByteArray &fingerprint = QByteArray());
    // The rows of an interrupted run the store holds, and its cursor.
    void restoreInterruptedRun();
    bool isBlocked(const QString &address) const;
    // The page's outcome once the site's rules are applied: a page of
    // another site, or the same page as one listed before, is left out.
    PageOutcome judgedAgainstSite(const QString &address, const PageReading &page);
    // Follows the start page's redirects to the sitemap's site.
    void followStartChain(const QString &address, const PageOutcome &outcome, const QString &target);
    // The first listed page with this digest; a later one is the same page.
    // Empty when address is the first (and is now remembered).
    QString earlierPageWith(const QByteArray &fingerprint, bool rendered, const QString &address);
    QVector<QString> withoutExcluded(QVector<QString> links) const;
    QString cellText(int row, int column) const;
    // The one copy of a short text that many rows hold.
    QString shared(const QString &text);

    QAbstractItemModel *m_table;
    HttpClient *m_client;
    CrawlStore *m_store = nullptr;
    std::vector<Fetch> m_fetches;
    quint64 m_fetchSerial = 0;
    // Reads the pages that arrive, a thread a core.
    std::unique_ptr<PageReaders> m_readers;
    PageRequest m_request;
    UrlIndex m_index;
    quint32 m_cursor = 0;   // the row applied next
    int m_nextRow = 0;      // the row fetched next
    int m_connections = 1;
    std::optional<InFlightLimit> m_adaptive; // when the answer time sets m_connections
    double m_requestRate = 0;
    QElapsedTimer m_sinceLastRequest;
    bool m_gapTimerSet = false;
    QSet<QString> m_sharedTexts; // short texts that many rows hold
    // The outcome last recorded (a PageOutcome), as the table holds it: a
    // row whose outcome is the same shares that copy.
    QVariant m_lastOutcome;
    Phase m_phase = Phase::Idle;
    bool m_crawling = false;

    QString m_siteHost;
    QString m_startAddress;
    // The scheme, host and port of the sitemap's site: where the start page
    // answered from at the end of its redirects (m_startChain, followed as
    // its rows are applied). Pages elsewhere are crawled but not listed.
    QString m_siteOrigin;
    QString m_startChain;
    // A page digest (16 bytes, bodyFingerprint) held in place as a key: a
    // QByteArray key cost each listed page some 40 bytes more.
    struct Digest
    {
        quint64 high = 0;
        quint64 low = 0;
        static Digest of(const QByteArray &fingerprint);
        bool operator==(const Digest &other) const { return high == other.high && low == other.low; }
        friend size_t qHash(const Digest &digest, size_t seed) { return qHashMulti(seed, digest.high, digest.low); }
    };
    // The first listed page for each body digest: a later page with the same
    // bytes is the same page under another address.
    QHash<Digest, QString> m_pagesByFingerprint;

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

    PageRenderer *m_renderer = nullptr;
    RenderMode m_renderMode = RenderMode::Auto;
    QHash<Digest, QString> m_renderedTexts; // rendered text fingerprint -> the listed row's address
};

#endif
