#ifndef CARTOLLE_CRAWL_PAGERENDERER_H
#define CARTOLLE_CRAWL_PAGERENDERER_H

#include <QMetaType>
#include <QObject>
#include <QString>

// When the crawl has a page built in a browser before it reads its links.
enum class RenderMode {
    Never,  // read every page as the server sent it
    Auto,   // render the pages that arrive as a shell (needsRendering)
    Always, // render every 2xx HTML page
};

// What a browser made of a page once it settled.
struct RenderedPage
{
    QString problem; // why there is no rendered document ("Render timed out"); empty when there is
    QString address; // the document's address after its scripts ran (a script may change it)
    QString html;    // the rendered document, serialized
    QString text;    // the rendered text (document.body.innerText)
};
Q_DECLARE_METATYPE(RenderedPage)

// The crawl's one way to a browser. The engine hands it a page's address
// and hears rendered() for it later, never from inside render(); after
// cancel() nothing more is heard of the pages asked for before. The browser
// fetches the page itself (with what the page loads), so the server sees
// a rendered page asked for twice.
class PageRenderer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Pages rendered at once; the engine asks for no more.
    static constexpr int maxAtOnce = 2;

    virtual void render(int ticket, const QString &address) = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void rendered(int ticket, const RenderedPage &page);
};

#endif
