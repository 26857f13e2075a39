// The crawl engine's side of rendering: which arrived pages go to the
// renderer, and how a rendered page is read when its row's turn comes.

#include "crawl/crawlengine.h"

#include "crawl/htmlscan.h"
#include "crawl/renderrule.h"
#include "web/cwebsocket.h"
#include "web/httpresponse.h"

void CrawlEngine::setRenderer(PageRenderer *renderer, RenderMode mode)
{
    if (m_renderer)
        disconnect(m_renderer, &PageRenderer::rendered, this, &CrawlEngine::renderEnded);
    m_renderer = renderer;
    m_renderMode = mode;
    if (m_renderer)
        connect(m_renderer, &PageRenderer::rendered, this, &CrawlEngine::renderEnded);
}

void CrawlEngine::readForRendering(Fetch &fetch)
{
    if (renderMode() == RenderMode::Never)
        return;
    // The page was read on arrival (fetchEnded), so that a render can start
    // ahead of the cursor.
    if (!fetch.reading)
        return;
    const QByteArray &answer = fetch.fetcher->responseBytes();
    const PageReading &reading = *fetch.reading;
    // A page with more links than a shell has is not looked at again: the
    // static path costs what it did.
    const bool mayBeShell = m_renderMode == RenderMode::Always || reading.links.size() <= shellMostLinks;
    if (!reading.outcome.isPage() || !mayBeShell)
        return;
    // The include text does not make a page a shell: every link of the
    // site counts.
    const int followable = m_filterText.isEmpty()
        ? int(reading.links.size())
        : int(readPage(answer, LinkRules{m_siteHost, QString(), fetch.address}).links.size());
    const ResponseHead head = parseResponseHead(answer);
    const QByteArrayView body = QByteArrayView(answer).sliced(head.bodyOffset);
    const PageShape shape = m_renderMode == RenderMode::Always
        ? PageShape()
        : shapeOfHtml(decodedHtml(body, charsetOf(head.contentType)));
    if (!needsRendering(m_renderMode, reading.outcome, followable, shape))
        return;
    fetch.render = Fetch::Render::Wanted;
    // The rendered page is read with the header's robots directives.
    fetch.robotsTag = head.robotsTag;
    startRenders();
}

void CrawlEngine::startRenders()
{
    int running = 0;
    for (const Fetch &fetch : m_fetches)
        running += fetch.state != Fetch::State::Free && fetch.render == Fetch::Render::Running;
    while (running < PageRenderer::maxAtOnce) {
        // The waiting page nearest the cursor first: the table waits for it.
        Fetch *next = nullptr;
        for (Fetch &fetch : m_fetches) {
            // A page fetched ahead of its row waits for the row: a render is
            // known by its row.
            if (fetch.state == Fetch::State::Arrived && fetch.render == Fetch::Render::Wanted && fetch.row >= 0
                && (!next || fetch.row < next->row))
                next = &fetch;
        }
        if (!next)
            return;
        next->render = Fetch::Render::Running;
        ++running;
        m_renderer->render(next->row, next->address);
    }
}

void CrawlEngine::renderEnded(int ticket, const RenderedPage &page)
{
    if (!m_crawling)
        return;
    Fetch *fetch = fetchFor(ticket);
    if (!fetch || fetch->state != Fetch::State::Arrived || fetch->render != Fetch::Render::Running)
        return;
    fetch->render = Fetch::Render::Done;
    fetch->rendered = page;
    startRenders();
    applyReady();
}

PageReading CrawlEngine::renderedReading(Fetch &fetch, int row)
{
    PageReading reading = std::move(*fetch.reading);
    fetch.reading.reset();
    if (fetch.render != Fetch::Render::Done)
        return reading;
    fetch.render = Fetch::Render::No;
    const RenderedPage rendered = std::exchange(fetch.rendered, RenderedPage());
    reading = readRenderedPage(reading, fetch.robotsTag, rendered,
                               LinkRules{m_siteHost, m_filterText, fetch.address});

    // One page, one address: a page whose rendered text an earlier listed
    // row has (an in-page heading written as a query address, say) is left
    // out, its links still read.
    PageOutcome &outcome = reading.outcome;
    if (outcome.isPage()) {
        const QString earlier = earlierPageWith(reading.fingerprint, true, addressOf(row));
        if (!earlier.isEmpty()) {
            outcome.kind = PageOutcome::Kind::SamePage;
            outcome.otherAddress = earlier;
        }
    }
    return reading;
}

void CrawlEngine::cancelRenders()
{
    if (m_renderer)
        m_renderer->cancel();
    for (Fetch &fetch : m_fetches) {
        fetch.render = Fetch::Render::No;
        fetch.reading.reset();
    }
}
