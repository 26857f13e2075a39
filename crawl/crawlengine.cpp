#include "crawl/crawlengine.h"

#include "crawl/crawlstore.h"
#include "crawl/linkextractor.h"
#include "crawl/urlcolumns.h"
#include "web/cwebsocket.h"
#include "web/httpclient.h"
#include "web/httpresponse.h"
#include "web/percentencoding.h"

#include "web/httpdate.h"

#include <QAbstractItemModel>
#include <QThread>
#include <QTimer>

#include <cstring>

using Orv::RaVar::Web::CWebSocket;

namespace {

const QString completedText = QStringLiteral("Sitemap Generation Completed");
// RFC 9309 §2.3.1.2: at least five redirects are followed for robots.txt.
constexpr int maxRobotsRedirects = 5;

// "http://h:81" of an address: robots.txt rules hold for one scheme, host and port.
QString originOf(const QString &address)
{
    PageRequest request;
    request.setUrl(address, 0, QString());
    return (request.isSecure() ? QLatin1String("https://") : QLatin1String("http://")) + request.host().toLower();
}

// A server that asks to be spared gets at most this long a wait.
constexpr int maxRetryAfterSeconds = 120;

// The wait a 429 or 503 answer asks for, in milliseconds, or -1 when it
// asks for none: Retry-After in seconds or as an HTTP date, capped.
qint64 retryAfterWait(QByteArrayView answer)
{
    const int status = responseStatus(answer);
    if (status != 429 && status != 503)
        return -1;
    const ResponseHead head = parseResponseHead(answer);
    if (head.retryAfter.isEmpty())
        return -1;
    bool ok = false;
    qint64 seconds = head.retryAfter.toLongLong(&ok);
    if (!ok) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> when = parseHttpDate(head.retryAfter, now);
        if (!when)
            return -1;
        seconds = qMax<qint64>(0, now.secsTo(*when));
    }
    if (seconds < 0)
        return -1;
    return qMin<qint64>(seconds, maxRetryAfterSeconds) * 1000;
}

QString couldNotFetch(const QString &address, FetchFailure failure)
{
    return QStringLiteral("Could not fetch %1: %2").arg(address, fetchFailureText(failure));
}

} // namespace

CrawlEngine::CrawlEngine(QAbstractItemModel *table, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_client(new HttpClient(this))
{
    // Fetches are made as the crawl needs them; their places never move.
    m_fetches.reserve(maxFetches);
    // The crawl's own thread mostly waits on the network: the readers may
    // take every core.
    m_readers = std::make_unique<PageReaders>(QThread::idealThreadCount(), [this] {
        QMetaObject::invokeMethod(this, &CrawlEngine::takeReadings, Qt::QueuedConnection);
    });
    addFetch();
    m_index.watch(table);
}

CrawlEngine::Fetch &CrawlEngine::addFetch()
{
    const size_t index = m_fetches.size();
    Fetch &fetch = m_fetches.emplace_back();
    fetch.fetcher = new CWebSocket(this, 0, m_client);
    connect(fetch.fetcher, &CWebSocket::dataRetrieved, this, [this, index] { fetchEnded(index, true); });
    connect(fetch.fetcher, &CWebSocket::dataRetrievalError, this, [this, index] { fetchEnded(index, false); });
    return fetch;
}

CrawlEngine::~CrawlEngine()
{
    // Nothing is reported once the engine goes, and no reading is left
    // to report back to it.
    m_crawling = false;
    for (Fetch &fetch : m_fetches)
        fetch.fetcher->cancel();
    m_readers.reset();
}

void CrawlEngine::setConnections(int connections)
{
    m_adaptive.reset();
    m_connections = qBound(1, connections, maxConnections);
    // Over HTTP/2 no connection carries more than half the requests in
    // flight. A server retires a connection after so many requests (nginx
    // after 1,000), and the requests sent on it after that wait for a new
    // handshake, three round trips or more. Spread over two connections or
    // more (libcurl opens them as the requests past the first one's half
    // come, up to six), each lasts longer and the others go on meanwhile.
    // On bench_crawl's 1,000-page site over HTTPS at 20 ms, 64 in flight,
    // the last three requests had waited 65 to 85 ms for a new connection;
    // now the requests past the first 32 wait once for a second handshake
    // early on, and the crawl ends 0.07 s sooner (0.67 s against 0.74 s
    // from the program's start, means of eight runs each).
    m_client->setStreamsPerConnection((m_connections + 1) / 2);
}

void CrawlEngine::setAdaptiveConnections()
{
    m_adaptive.emplace(defaultConnections, leastAdaptive, mostAdaptive);
    m_connections = m_adaptive->limit();
    // Half the most there may be on a connection, as for a number chosen:
    // what the limit grows into needs no more handshakes.
    m_client->setStreamsPerConnection((mostAdaptive + 1) / 2);
}

int CrawlEngine::rowCount() const
{
    return m_table->rowCount();
}

QString CrawlEngine::cellText(int row, int column) const
{
    return m_table->data(m_table->index(row, column), Qt::DisplayRole).toString();
}

bool CrawlEngine::tableIsFull() const
{
    return m_linkLimit > 0 && rowCount() >= m_linkLimit;
}

StartHost CrawlEngine::begin(const QString &typed)
{
    const StartHost start = normaliseTypedHost(typed);
    if (!start.problem.isEmpty())
        return start;

    m_siteHost = start.host;
    m_startAddress = normalisedAddress(start.startAddress);
    m_siteOrigin.clear();
    m_startChain = m_startAddress;
    m_pagesByFingerprint.clear();
    m_cursor = 0;
    m_nextRow = 0;
    m_crawling = true;
    m_robots = RobotsRules::allowAll();
    m_robotsOrigins.clear();
    m_robotsNote.clear();
    m_robotsRedirects = 0;
    m_renderedTexts.clear();
    // Another site's answer times say nothing of this one's.
    if (m_adaptive)
        setAdaptiveConnections();
    if (m_store)
        restoreInterruptedRun();

    if (m_obeyRobots) {
        m_phase = Phase::Robots;
        const QString origin = originOf(m_startAddress);
        m_robotsOrigins.append(origin);
        startFetch(m_fetches.front(), -1, origin + QStringLiteral("/robots.txt"));
    } else {
        startPages();
    }
    return start;
}

void CrawlEngine::stop()
{
    m_crawling = false;
    m_phase = Phase::Idle;
    cancelRenders();
    for (Fetch &fetch : m_fetches) {
        fetch.fetcher->cancel();
        fetch.state = Fetch::State::Free;
    }
}

bool CrawlEngine::addUrlRow(const QString &url, const QString &depth, const QString &priority,
                            const QString &frequency)
{
    if (m_index.contains(url))
        return false;

    const int row = rowCount();
    m_table->insertRow(row);
    // Depths, priorities and frequencies take few values: rows share them.
    const QString texts[UrlColumnCount] = {url, shared(depth), shared(priority), shared(frequency)};
    for (int column = 0; column < UrlColumnCount; ++column) {
        const QModelIndex cell = m_table->index(row, column);
        m_table->setData(cell, texts[column], Qt::DisplayRole);
        if (column != UrlColumn)
            m_table->setData(cell, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    }

    Q_EMIT progressChanged(progressText(rowCount(), m_cursor));
    if (m_store)
        m_store->rowAdded(row, url, texts[DepthColumn], texts[PriorityColumn], texts[FrequencyColumn]);
    return true;
}

QVector<QString> CrawlEngine::withoutExcluded(QVector<QString> links) const
{
    if (!m_excludeTexts.isEmpty()) {
        links.removeIf([this](const QString &link) {
            return std::any_of(m_excludeTexts.cbegin(), m_excludeTexts.cend(),
                               [&link](const QString &text) { return !text.isEmpty() && link.contains(text); });
        });
    }
    return links;
}

void CrawlEngine::pageArrived()
{
    fetchEnded(0, true);
}

void CrawlEngine::pageFailed()
{
    fetchEnded(0, false);
}

void CrawlEngine::fetchEnded(size_t index, bool arrived)
{
    Fetch &fetch = m_fetches[index];
    if (!m_crawling || fetch.state != Fetch::State::Fetching)
        return;
    if (m_phase == Phase::Robots) {
        fetch.state = Fetch::State::Free;
        if (arrived)
            robotsArrived(fetch);
        else
            robotsFailed(fetch);
        return;
    }
    fetch.state = arrived ? Fetch::State::Arrived : Fetch::State::Failed;
    if (arrived && m_adaptive && m_adaptive->answered(fetch.fetcher->answerMicroseconds()))
        m_connections = m_adaptive->limit();
    if (arrived && retryLater(fetch))
        return;
    if (arrived)
        startReading(index);
    else
        applyReady();
}

void CrawlEngine::startReading(size_t index)
{
    Fetch &fetch = m_fetches[index];
    fetch.state = Fetch::State::Reading;
    const QByteArray &answer = fetch.fetcher->responseBytes();
    const LinkRules rules{m_siteHost, m_filterText, fetch.address};
    if (answer.size() >= PageReaders::smallestSent) {
        m_readers->read({index, fetch.serial, answer, rules, fetch.fetcher->failure(), m_store != nullptr});
        return;
    }
    // A small page is read at once: handing it over would cost more. A
    // store gets its fingerprint from the same reading.
    const FetchFailure cut = fetch.fetcher->failure();
    PageReaders::Reading reading{index, fetch.serial, m_filterText,
                                 m_store ? readPageWithTextFingerprint(answer, rules, cut) : readPage(answer, rules, cut)};
    readingEnded(reading);
}

void CrawlEngine::takeReadings()
{
    for (PageReaders::Reading &reading : m_readers->takeReadings())
        readingEnded(reading);
}

void CrawlEngine::readingEnded(PageReaders::Reading &reading)
{
    Fetch &fetch = m_fetches[reading.place];
    // A crawl stopped, or a fetch that is another one now, hears nothing of it.
    if (!m_crawling || fetch.serial != reading.serial || fetch.state != Fetch::State::Reading)
        return;
    fetch.state = Fetch::State::Arrived;
    fetch.reading = std::move(reading.page);
    fetch.readWithFilter = reading.filterText;
    // An unchanged page's links come from the store, in time to be fetched ahead.
    if (m_store && fetch.reading->links.isEmpty())
        fetch.reading->links = m_store->unchangedLinks(fetch.address, fetch.fetcher->responseBytes());
    readForRendering(fetch);
    applyReady();
    // A page that waits for the rows above it has its links fetched ahead.
    if (m_crawling && fetch.state == Fetch::State::Arrived)
        fetchAheadFrom(fetch);
}

void CrawlEngine::fetchAheadFrom(const Fetch &fetch)
{
    // Rows first: fetching ahead takes at most half the requests in flight,
    // and never a link the link limit may leave without a row.
    if (!fetch.reading || m_connections < 2)
        return;
    const QString address = fetch.address;
    const QVector<QString> links = withoutExcluded(fetch.reading->links);
    for (const QString &link : links) {
        if (fetchesInFlight() >= m_connections || aheadFetches() >= m_connections / 2
            || busyFetches() >= maxFetches || heldBytes() >= maxHeldBytes)
            break;
        if (m_linkLimit > 0 && rowCount() + aheadFetches() >= m_linkLimit)
            break;
        if (link == address || m_index.contains(link) || aheadFetchFor(link) || isBlocked(link))
            continue;
        if (!mayStartNow())
            break;
        startFetch(freeFetch(), aheadRow, link);
    }
}

CrawlEngine::Fetch *CrawlEngine::aheadFetchFor(const QString &address)
{
    for (Fetch &fetch : m_fetches) {
        if (fetch.state != Fetch::State::Free && fetch.row == aheadRow && fetch.address == address)
            return &fetch;
    }
    return nullptr;
}

int CrawlEngine::aheadFetches() const
{
    return int(std::count_if(m_fetches.cbegin(), m_fetches.cend(), [](const Fetch &fetch) {
        return fetch.state != Fetch::State::Free && fetch.row == aheadRow;
    }));
}

int CrawlEngine::rowFetchesBusy() const
{
    return int(std::count_if(m_fetches.cbegin(), m_fetches.cend(), [](const Fetch &fetch) {
        return fetch.state != Fetch::State::Free && fetch.row != aheadRow;
    }));
}

bool CrawlEngine::retryLater(Fetch &fetch)
{
    if (fetch.retried)
        return false;
    const qint64 wait = retryAfterWait(fetch.fetcher->responseBytes());
    if (wait < 0)
        return false;
    // The server asks to be spared: fewer connections from now on, and this
    // page once more when the wait is over.
    fetch.retried = true;
    fetch.state = Fetch::State::Waiting;
    m_connections = qMax(1, m_connections / 2);
    m_adaptive.reset();
    // A fetch made ahead may have become its row's meanwhile: it is known by its address.
    const QString address = fetch.address;
    Fetch *waiting = &fetch;
    QTimer::singleShot(wait, this, [this, waiting, address] {
        if (m_crawling && waiting->state == Fetch::State::Waiting && waiting->address == address) {
            startFetch(*waiting, waiting->row, address);
            waiting->retried = true;
        }
    });
    return true;
}

void CrawlEngine::robotsArrived(Fetch &fetch)
{
    const QByteArray answer = fetch.fetcher->takeResponse();
    const ResponseHead head = parseResponseHead(answer);
    if (!head.hasStatusLine) {
        robotsFailed(fetch);
        return;
    }
    const int status = head.status;
    if (status >= 300 && status < 400 && !head.location.isEmpty() && m_robotsRedirects < maxRobotsRedirects) {
        ++m_robotsRedirects;
        const QString target = resolveReference(fetch.address, head.location);
        const QString origin = originOf(target);
        if (!m_robotsOrigins.contains(origin))
            m_robotsOrigins.append(origin);
        startFetch(fetch, -1, target);
        return;
    }

    if (status >= 200 && status < 300) {
        m_robots = RobotsRules::parse(QByteArrayView(answer).sliced(head.bodyOffset));
    } else if (status >= 500) {
        // RFC 9309 §2.3.1.3: a server error means nothing may be fetched.
        m_robots = RobotsRules::disallowAll();
        m_robotsNote = QStringLiteral("robots.txt answered %1: every page is blocked")
                           .arg(head.reason.isEmpty() ? QString::number(status)
                                                      : QString::number(status) + QLatin1Char(' ') + head.reason);
    } else {
        // 4xx, or too many redirects: there are no rules.
        m_robots = RobotsRules::allowAll();
    }
    startPages();
}

void CrawlEngine::robotsFailed(Fetch &fetch)
{
    // The server cannot be reached: the start page could not be either.
    const FetchFailure failure = fetch.fetcher->failure();
    finish(couldNotFetch(fetch.address, failure == FetchFailure::None ? FetchFailure::ClosedEarly : failure), false);
}

void CrawlEngine::startPages()
{
    m_phase = Phase::Pages;
    m_nextRow = int(m_cursor);
    if (m_cursor == 0 && isBlocked(m_startAddress)) {
        if (rowCount() == 0)
            addUrlRow(m_startAddress, QStringLiteral("0"), m_startPriority, m_frequency);
        recordOutcome(int(m_cursor), blockedOutcome());
        ++m_cursor;
        m_nextRow = int(m_cursor);
    }
    applyReady();
}

QString CrawlEngine::addressOf(int row) const
{
    // The start page stands for the first row, even when Begin finds the table full.
    return row == 0 ? m_startAddress : cellText(row, UrlColumn);
}

void CrawlEngine::startFetch(Fetch &fetch, int row, const QString &address)
{
    fetch.state = Fetch::State::Fetching;
    fetch.serial = ++m_fetchSerial;
    fetch.row = row;
    fetch.address = address;
    fetch.retried = false;
    fetch.render = Fetch::Render::No;
    fetch.reading.reset();

    CWebSocket *fetcher = fetch.fetcher;
    const CWebSocket *first = m_fetches.front().fetcher;
    if (fetcher != first) {
        fetcher->setTimeLimit(first->timeLimit());
        fetcher->setAnswerLimit(first->answerLimit());
    }
    fetcher->setExtraHeaders(m_store && row != -1 ? m_store->conditionalHeaders(address) : QList<QByteArray>());
    m_request.setUrl(address, 0, QString());
    fetcher->setHost(m_request.hostName());
    fetcher->setPath(m_request.path());
    fetcher->setSecure(m_request.isSecure());
    fetcher->setPort(m_request.port());
    m_sinceLastRequest.start();
    fetcher->fetch();
}

qint64 CrawlEngine::heldBytes() const
{
    qint64 held = 0;
    for (const Fetch &fetch : m_fetches)
        held += fetch.fetcher->heldBytes();
    return held;
}

qint64 CrawlEngine::requestGapMs() const
{
    qint64 gap = m_requestRate > 0 ? qint64(1000.0 / m_requestRate) : 0;
    if (m_obeyRobots)
        gap = qMax(gap, m_robots.crawlDelayMs());
    return gap;
}

bool CrawlEngine::mayStartNow()
{
    const qint64 gap = requestGapMs();
    if (gap <= 0 || !m_sinceLastRequest.isValid())
        return true;
    const qint64 wait = gap - m_sinceLastRequest.elapsed();
    if (wait <= 0)
        return true;
    if (!m_gapTimerSet) {
        m_gapTimerSet = true;
        QTimer::singleShot(wait, this, [this] {
            m_gapTimerSet = false;
            if (m_crawling && m_phase == Phase::Pages)
                applyReady();
        });
    }
    return false;
}

int CrawlEngine::fetchesInFlight() const
{
    return int(std::count_if(m_fetches.cbegin(), m_fetches.cend(), [](const Fetch &fetch) {
        return fetch.state == Fetch::State::Fetching || fetch.state == Fetch::State::Waiting;
    }));
}

int CrawlEngine::busyFetches() const
{
    return int(std::count_if(m_fetches.cbegin(), m_fetches.cend(),
                             [](const Fetch &fetch) { return fetch.state != Fetch::State::Free; }));
}

CrawlEngine::Fetch &CrawlEngine::freeFetch()
{
    for (Fetch &fetch : m_fetches) {
        if (fetch.state == Fetch::State::Free)
            return fetch;
    }
    return addFetch(); // never past maxFetches: at most that many are busy
}

CrawlEngine::Fetch *CrawlEngine::fetchFor(int row)
{
    for (Fetch &fetch : m_fetches) {
        if (fetch.state != Fetch::State::Free && fetch.row == row)
            return &fetch;
    }
    return nullptr;
}

bool CrawlEngine::fill()
{
    bool tookEnded = false;
    // Until the start page has made the first row, it is the one row there is.
    const int rows = qMax(rowCount(), m_cursor == 0 ? 1 : 0);
    while (m_crawling && fetchesInFlight() < m_connections && m_nextRow < rows) {
        // Answers that arrived ahead of the rows above them wait for their
        // turn without holding a request's place; they are not let grow
        // without end.
        const int busy = busyFetches();
        if (busy >= maxFetches || (busy > 0 && heldBytes() >= maxHeldBytes))
            break;
        const QString address = addressOf(m_nextRow);
        if (m_nextRow != 0 && isBlocked(address)) {
            ++m_nextRow;
            continue; // kept out in table order by applyReady
        }
        if (Fetch *ahead = aheadFetchFor(address)) {
            ahead->row = m_nextRow++;
            tookEnded = tookEnded || ahead->state == Fetch::State::Arrived || ahead->state == Fetch::State::Failed;
            continue;
        }
        if (!mayStartNow())
            break;
        const int row = m_nextRow++;
        startFetch(freeFetch(), row, address);
    }
    return tookEnded;
}

void CrawlEngine::applyReady()
{
    int applied = 0;
    const quint32 cursorBefore = m_cursor;
    bool tookEnded = true;
    while (tookEnded) {
        while (m_crawling && m_phase == Phase::Pages) {
            const int row = int(m_cursor);
            if (row >= qMax(rowCount(), row == 0 ? 1 : 0))
                break;
            Fetch *fetch = fetchFor(row);
            if (!fetch) {
                if (row < m_nextRow && row != 0 && isBlocked(addressOf(row))) {
                    recordOutcome(row, blockedOutcome());
                    ++m_cursor;
                    continue;
                }
                break; // not fetched yet
            }
            if (fetch->state != Fetch::State::Arrived && fetch->state != Fetch::State::Failed)
                break;
            if (fetch->render == Fetch::Render::Wanted || fetch->render == Fetch::Render::Running)
                break; // its rendered document is not read yet
            if (applied > 0)
                Q_EMIT pageHandled();
            ++applied;
            if (!apply(*fetch))
                return; // the crawl could not start
        }
        // Rows the applied pages added can be fetched at once, or take over
        // what was fetched ahead of them (and then perhaps be applied at once).
        tookEnded = m_crawling && fill();
        if (m_renderer && m_crawling)
            startRenders();
    }
    if (m_store && m_cursor != cursorBefore)
        m_store->cursorMoved(m_cursor);
    // A fetch held back by the request gap is still to come.
    if (m_crawling && m_phase == Phase::Pages && rowFetchesBusy() == 0 && !m_gapTimerSet
        && m_cursor >= quint32(rowCount()))
        finish(m_robotsNote.isEmpty() ? completedText : m_robotsNote, true);
    if (applied > 0)
        Q_EMIT pageHandled();
}

bool CrawlEngine::apply(Fetch &fetch)
{
    const int row = fetch.row;
    const bool arrived = fetch.state == Fetch::State::Arrived;
    fetch.state = Fetch::State::Free;

    if (!arrived) {
        // Without a start row there is no crawl to go on with: say why.
        if (rowCount() == 0) {
            finish(couldNotFetch(fetch.address, fetch.fetcher->failure()), false);
            return false;
        }
        recordOutcome(row, outcomeOfFailure(fetch.fetcher->failure()));
        ++m_cursor;
        return true;
    }

    // The page as read when it arrived (or as rendered since), unless the
    // include text has changed meanwhile; the answer is let go once it is read.
    const QByteArray answer = fetch.fetcher->takeResponse();
    if (rowCount() == 0)
        addUrlRow(m_startAddress, QStringLiteral("0"), m_startPriority, m_frequency);
    PageReading page =
        fetch.reading && (fetch.render == Fetch::Render::Done || fetch.readWithFilter == m_filterText)
        ? renderedReading(fetch, row)
        : readPage(answer, LinkRules{m_siteHost, m_filterText, fetch.address}, fetch.fetcher->failure());
    fetch.reading.reset();
    fetch.render = Fetch::Render::No;
    if (m_store)
        m_store->pageRead(fetch.address, answer, &page);
    const PageOutcome outcome = judgedAgainstSite(fetch.address, page);
    recordOutcome(row, outcome, outcome.isPage() ? page.fingerprint : QByteArray());

    // Every link of the page gets the same depth and priority: worked out once.
    QString depth, priority;
    for (const QString &link : withoutExcluded(page.links)) {
        if (tableIsFull())
            break;
        if (depth.isNull()) {
            depth = childDepth(cellText(row, DepthColumn));
            priority = childPriority(cellText(row, PriorityColumn));
        }
        addUrlRow(link, depth, priority, m_frequency);
    }
    ++m_cursor;
    return true;
}

PageOutcome CrawlEngine::judgedAgainstSite(const QString &address, const PageReading &page)
{
    PageOutcome outcome = page.outcome;
    followStartChain(address, outcome,
                     outcome.kind == PageOutcome::Kind::Redirect && !page.links.isEmpty() ? page.links.constFirst()
                                                                                           : QString());
    if (!outcome.isPage() || m_siteOrigin.isEmpty())
        return outcome;
    const QString origin = originOf(address);
    if (origin != m_siteOrigin) {
        outcome.kind = PageOutcome::Kind::OtherSite;
        outcome.otherAddress = origin;
        return outcome;
    }
    // A rendered page is one page by its rendered text (renderedReading):
    // the shells of a script-built site are all the same bytes.
    if (outcome.rendered)
        return outcome;
    const QString earlier = earlierPageWith(page.fingerprint, false, address);
    if (!earlier.isEmpty()) {
        outcome.kind = PageOutcome::Kind::SamePage;
        outcome.otherAddress = earlier;
    }
    return outcome;
}

void CrawlEngine::followStartChain(const QString &address, const PageOutcome &outcome, const QString &target)
{
    // The site is where the start page finally answers from, after its redirects.
    if (!m_siteOrigin.isEmpty() || address != m_startChain)
        return;
    if (outcome.kind == PageOutcome::Kind::Redirect && !target.isEmpty())
        m_startChain = target;
    else
        m_siteOrigin = originOf(address);
}

QString CrawlEngine::earlierPageWith(const QByteArray &fingerprint, bool rendered, const QString &address)
{
    // A page answered from a store without its bytes (a 304) has no digest.
    if (fingerprint.isEmpty())
        return QString();
    QHash<Digest, QString> &pages = rendered ? m_renderedTexts : m_pagesByFingerprint;
    const Digest digest = Digest::of(fingerprint);
    const auto earlier = pages.constFind(digest);
    if (earlier != pages.cend())
        return *earlier;
    pages.insert(digest, address);
    return QString();
}

CrawlEngine::Digest CrawlEngine::Digest::of(const QByteArray &fingerprint)
{
    // Every digest the crawl makes has 16 bytes; anything else is digested
    // to 16 first.
    const QByteArray bytes = fingerprint.size() == 16 ? fingerprint : bodyFingerprint(fingerprint);
    Digest digest;
    std::memcpy(&digest.high, bytes.constData(), 8);
    std::memcpy(&digest.low, bytes.constData() + 8, 8);
    return digest;
}

bool CrawlEngine::isBlocked(const QString &address) const
{
    // Most sites have no rule at all: no address to take apart.
    if (!m_obeyRobots || m_robots.ruleCount() == 0 || !m_robotsOrigins.contains(originOf(address)))
        return false;
    PageRequest request;
    request.setUrl(address, 0, QString());
    return !m_robots.isAllowed(request.path());
}

void CrawlEngine::finish(const QString &status, bool completed)
{
    m_crawling = false;
    m_phase = Phase::Idle;
    cancelRenders();
    for (Fetch &fetch : m_fetches) {
        fetch.fetcher->cancel();
        fetch.state = Fetch::State::Free;
    }
    Q_EMIT finished(status, completed);
}

QString CrawlEngine::shared(const QString &text)
{
    // Most rows say "200 OK" and "text/html": one copy serves them all.
    if (text.size() > 64)
        return text;
    const auto it = m_sharedTexts.constFind(text);
    if (it != m_sharedTexts.cend())
        return *it;
    return *m_sharedTexts.insert(text);
}

void CrawlEngine::recordOutcome(int row, const PageOutcome &found, const QByteArray &fingerprint)
{
    if (row < 0 || row >= rowCount())
        return;
    PageOutcome outcome = found;
    outcome.reason = shared(outcome.reason);
    outcome.contentType = shared(outcome.contentType);
    // Pages in a row often have the same outcome (the same status, type and
    // date): they share one copy, where each held 200 bytes of its own.
    const auto *last = m_lastOutcome.isValid() ? static_cast<const PageOutcome *>(m_lastOutcome.constData()) : nullptr;
    if (!last || !(*last == outcome))
        m_lastOutcome = QVariant::fromValue(outcome);
    m_table->setData(m_table->index(row, UrlColumn), m_lastOutcome, OutcomeRole);
    const QString why = shared(outcome.explanation());
    for (int column = 0; column < UrlColumnCount; ++column)
        m_table->setData(m_table->index(row, column), why, Qt::ToolTipRole);
    if (m_store)
        m_store->outcomeKept(row, outcome, fingerprint);
    Q_EMIT outcomeRecorded(row, outcome);
}

void CrawlEngine::restoreInterruptedRun()
{
    quint32 cursor = 0;
    const std::vector<CrawlStore::Row> rows = m_store->interruptedRows(&cursor);
    // The store holds these rows already: it is not told of them again.
    CrawlStore *store = std::exchange(m_store, nullptr);
    for (const CrawlStore::Row &row : rows) {
        addUrlRow(row.url, row.depth, row.priority, row.frequency);
        if (!row.hasOutcome)
            continue;
        recordOutcome(rowCount() - 1, row.outcome);
        // What the applied rows taught the crawl: where the site is, and
        // which pages are listed.
        followStartChain(row.url, row.outcome,
                         row.outcome.kind == PageOutcome::Kind::Redirect ? normalisedAddress(row.outcome.location)
                                                                         : QString());
        if (row.outcome.isPage() && !row.fingerprint.isEmpty())
            earlierPageWith(row.fingerprint, row.outcome.rendered, row.url);
    }
    m_store = store;
    m_cursor = qMin<quint32>(cursor, quint32(rowCount()));
}

bool CrawlEngine::resume()
{
    if (m_crawling || m_cursor == 0 || m_cursor >= quint32(rowCount()))
        return false;
    m_crawling = true;
    m_phase = Phase::Pages;
    m_nextRow = int(m_cursor);
    applyReady();
    return true;
}
