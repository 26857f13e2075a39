#ifndef CARTOLLE_RENDER_WEBRENDERER_H
#define CARTOLLE_RENDER_WEBRENDERER_H

#include "crawl/pagerenderer.h"
#include "render/renderingsetup.h" // prepareRendering(), for whoever makes one

#include <QHash>

class RenderJob;

// Pages rendered by Qt WebEngine, without a window, each in an
// off-the-record profile of its own: no cookies, cache or storage kept
// between pages or runs, no
// downloads, pop-ups, permission prompts, JavaScript dialogs, plug-ins or
// local files. A page is read once it settles (no request in flight, no
// change to its links, text or loaded resources for settleMs after it
// loaded), or fails with "Render timed out" at limitMs.
class WebRenderer : public PageRenderer
{
    Q_OBJECT

public:
    static constexpr int settleMs = 500;
    static constexpr int limitMs = 15000;

    explicit WebRenderer(QObject *parent = nullptr);
    ~WebRenderer() override;

    void render(int ticket, const QString &address) override;
    void cancel() override;
    // Whether a page was handed to the browser, which then has its own
    // shutdown to do when the application ends.
    bool browserStarted() const { return m_browserStarted; }

private:
    void finished(RenderJob *job, const RenderedPage &page);

    QHash<RenderJob *, int> m_jobs; // and their tickets
    bool m_browserStarted = false;
};

#endif
