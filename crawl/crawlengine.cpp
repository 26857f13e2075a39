#include "crawl/crawlengine.h"

#include "crawl/linkextractor.h"
#include "crawl/urlcolumns.h"
#include "web/cwebsocket.h"
#include "web/httpresponse.h"

#include <QAbstractItemModel>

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

QString couldNotFetch(const QString &address, FetchFailure failure)
{
    return QStringLiteral("Could not fetch %1: %2").arg(address, fetchFailureText(failure));
}

} // namespace

CrawlEngine::CrawlEngine(QAbstractItemModel *table, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_fetcher(new CWebSocket(this, 0))
{
    connect(m_fetcher, &CWebSocket::dataRetrieved, this, &CrawlEngine::pageArrived);
    connect(m_fetcher, &CWebSocket::dataRetrievalError, this, &CrawlEngine::pageFailed);
    m_index.watch(table);
}

CrawlEngine::~CrawlEngine()
{
    // Nothing is reported once the engine goes.
    m_crawling = false;
    m_fetcher->cancel();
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
    m_startAddress = start.startAddress;
    m_cursor = 0;
    m_crawling = true;
    m_robots = RobotsRules::allowAll();
    m_robotsOrigins.clear();
    m_robotsNote.clear();
    m_robotsRedirects = 0;

    if (m_obeyRobots) {
        m_phase = Phase::Robots;
        const QString origin = originOf(m_startAddress);
        m_robotsOrigins.append(origin);
        fetchPage(origin + QStringLiteral("/robots.txt"));
    } else {
        startPages();
    }
    return start;
}

void CrawlEngine::stop()
{
    m_crawling = false;
    m_phase = Phase::Idle;
    m_fetcher->cancel();
}

bool CrawlEngine::addUrlRow(const QString &url, const QString &depth, const QString &priority,
                            const QString &frequency)
{
    if (m_index.contains(url))
        return false;

    const int row = rowCount();
    m_table->insertRow(row);
    const QString texts[UrlColumnCount] = {url, depth, priority, frequency};
    for (int column = 0; column < UrlColumnCount; ++column) {
        const QModelIndex cell = m_table->index(row, column);
        m_table->setData(cell, texts[column], Qt::DisplayRole);
        if (column != UrlColumn)
            m_table->setData(cell, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    }

    Q_EMIT progressChanged(progressText(rowCount(), m_cursor));
    return true;
}

QVector<QString> CrawlEngine::extractLinks(const QString &pageText, const QString &pageAddress) const
{
    return withoutExcluded(extractSiteLinks(pageText, LinkRules{m_siteHost, m_filterText, pageAddress}));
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
    if (!m_crawling)
        return;
    if (m_phase == Phase::Robots) {
        robotsArrived();
        return;
    }

    const QString pageText = m_fetcher->responseText();
    if (rowCount() == 0)
        addUrlRow(m_startAddress, QStringLiteral("0"), m_startPriority, m_frequency);
    const PageReading page =
        readPage(pageText, LinkRules{m_siteHost, m_filterText, m_pageAddress}, m_fetcher->failure());
    recordOutcome(int(m_cursor), page.outcome);

    for (const QString &link : withoutExcluded(page.links)) {
        if (tableIsFull())
            break;
        const QString depth = childDepth(cellText(int(m_cursor), DepthColumn));
        const QString priority = childPriority(cellText(int(m_cursor), PriorityColumn));
        addUrlRow(link, depth, priority, m_frequency);
    }
    advance();
    Q_EMIT pageHandled();
}

void CrawlEngine::pageFailed()
{
    if (!m_crawling)
        return;
    if (m_phase == Phase::Robots) {
        robotsFailed();
        return;
    }
    // Without a start row there is no crawl to go on with: say why.
    if (rowCount() == 0) {
        finish(couldNotFetch(m_pageAddress, m_fetcher->failure()), false);
        Q_EMIT pageHandled();
        return;
    }
    recordOutcome(int(m_cursor), outcomeOfFailure(m_fetcher->failure()));
    advance();
    Q_EMIT pageHandled();
}

void CrawlEngine::robotsArrived()
{
    const QString answer = m_fetcher->responseText();
    const ResponseHead head = parseResponseHead(answer);
    if (!head.hasStatusLine) {
        robotsFailed();
        return;
    }
    const int status = head.status;
    if (status >= 300 && status < 400 && !head.location.isEmpty() && m_robotsRedirects < maxRobotsRedirects) {
        ++m_robotsRedirects;
        const QString target = resolveReference(m_pageAddress, head.location);
        const QString origin = originOf(target);
        if (!m_robotsOrigins.contains(origin))
            m_robotsOrigins.append(origin);
        fetchPage(target);
        return;
    }

    if (status >= 200 && status < 300) {
        m_robots = RobotsRules::parse(QStringView(answer).mid(head.bodyOffset).toLatin1());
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

void CrawlEngine::robotsFailed()
{
    // The server cannot be reached: the start page could not be either.
    finish(couldNotFetch(m_pageAddress, m_fetcher->failure() == FetchFailure::None ? FetchFailure::ClosedEarly
                                                                                    : m_fetcher->failure()),
           false);
}

void CrawlEngine::startPages()
{
    m_phase = Phase::Pages;
    if (!isBlocked(m_startAddress)) {
        fetchPage(m_startAddress);
        return;
    }
    if (rowCount() == 0)
        addUrlRow(m_startAddress, QStringLiteral("0"), m_startPriority, m_frequency);
    recordOutcome(int(m_cursor), blockedOutcome());
    advance();
}

void CrawlEngine::fetchPage(const QString &address)
{
    m_pageAddress = address;
    m_request.setUrl(address, 0, QString());
    m_fetcher->setHost(m_request.hostName());
    m_fetcher->setPath(m_request.path());
    m_fetcher->setSecure(m_request.isSecure());
    m_fetcher->setPort(m_request.port());
    m_fetcher->fetch();
}

bool CrawlEngine::isBlocked(const QString &address) const
{
    if (!m_obeyRobots || !m_robotsOrigins.contains(originOf(address)))
        return false;
    PageRequest request;
    request.setUrl(address, 0, QString());
    return !m_robots.isAllowed(request.path());
}

void CrawlEngine::advance()
{
    ++m_cursor;
    // A full table takes no more rows, but every row in it is still fetched,
    // so that each address the sitemap lists was seen to answer.
    while (m_cursor < quint32(rowCount())) {
        const QString address = cellText(int(m_cursor), UrlColumn);
        if (!isBlocked(address)) {
            fetchPage(address);
            return;
        }
        recordOutcome(int(m_cursor), blockedOutcome());
        ++m_cursor;
    }
    finish(m_robotsNote.isEmpty() ? completedText : m_robotsNote, true);
}

void CrawlEngine::finish(const QString &status, bool completed)
{
    m_crawling = false;
    m_phase = Phase::Idle;
    Q_EMIT finished(status, completed);
}

void CrawlEngine::recordOutcome(int row, const PageOutcome &outcome)
{
    if (row < 0 || row >= rowCount())
        return;
    m_table->setData(m_table->index(row, UrlColumn), QVariant::fromValue(outcome), OutcomeRole);
    const QString why = outcome.explanation();
    for (int column = 0; column < UrlColumnCount; ++column)
        m_table->setData(m_table->index(row, column), why, Qt::ToolTipRole);
    Q_EMIT outcomeRecorded(row, outcome);
}
