// Pages built in the browser, rendered by Qt WebEngine: the Chromium that Qt
// ships (qt6-webengine-dev on Debian), driven without a window on whatever
// platform the application runs on (offscreen for cartolle-cli). Measured
// here on the test app (bench/bench_render.cpp): 0.7 s a page, most of it
// the 500 ms a page must stay still, and a render process of about 80 MB
// (180 to 215 MB with the browser's other helper processes).
//
// A page without a window counts as a hidden tab, and Chromium slows a
// hidden page's timers to about once a second: a link a page adds 300 ms
// after it loaded was there in 1 render of 6 when read 500 ms after the
// load, and in 6 of 6 with background timer throttling off. So the
// switches below turn throttling and backgrounding off.

#include "render/webrenderer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>

namespace {

// Counts the requests a page's scripts have in flight, for knowing when it
// has settled. It runs before the page's own scripts.
const char inFlightScript[] = R"JS(
(function () {
    var inFlight = 0;
    Object.defineProperty(window, '__cartolleInFlight', { value: function () { return inFlight; } });
    var fetch = window.fetch;
    if (fetch) {
        window.fetch = function () {
            inFlight++;
            var done = function () { inFlight--; };
            var answer = fetch.apply(this, arguments);
            answer.then(done, done);
            return answer;
        };
    }
    var send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function () {
        inFlight++;
        this.addEventListener('loadend', function () { inFlight--; });
        return send.apply(this, arguments);
    };
})();
)JS";

// What changes while a page is still being built: its links, its elements,
// its text, the resources it loaded and the requests in flight.
const char snapshotScript[] = R"JS(
(function () {
    var inFlight = window.__cartolleInFlight ? window.__cartolleInFlight() : 0;
    var body = document.body;
    return [inFlight, document.querySelectorAll('a[href],area[href]').length,
            document.getElementsByTagName('*').length, body ? body.textContent.length : 0,
            performance.getEntriesByType('resource').length].join(' ');
})()
)JS";

const char documentScript[] = R"JS(
(function () {
    return { address: document.URL, html: document.documentElement ? document.documentElement.outerHTML : '',
             text: document.body ? document.body.innerText : '' };
})()
)JS";

constexpr int pollMs = 100;

// Lets only what a page of a web site needs through: no local files, no
// other schemes.
class WebOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("data")
            && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

// A profile for one page: off the record (no storage name), so nothing is
// written to disk, and the page's own, so that no cookie, storage or cache
// passes from one page to the next.
QWebEngineProfile *newProfile(QObject *parent)
{
    auto *profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(new WebOnly(profile));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });

    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);

    QWebEngineScript counter;
    counter.setName(QStringLiteral("cartolle-in-flight"));
    counter.setSourceCode(QLatin1String(inFlightScript));
    counter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    counter.setWorldId(QWebEngineScript::MainWorld);
    counter.setRunsOnSubFrames(false);
    profile->scripts()->insert(counter);
    return profile;
}


} // namespace

// A page that asks nobody anything: dialogs are dismissed, pop-ups not
// opened, permissions denied, and it goes nowhere but the web.
class QuietPage : public QWebEnginePage
{
public:
    explicit QuietPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    }
};

// One page being rendered: loaded, watched until it settles, then read.
class RenderJob : public QObject
{
    Q_OBJECT

public:
    RenderJob(const QString &address, int limitMs, QObject *parent)
        : QObject(parent)
        , m_profile(newProfile(this))
        , m_page(new QuietPage(m_profile, this))
    {
        connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loaded = false; });
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            m_loaded = true;
            m_loadedOk = ok;
            m_stable.start();
        });
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
                [this] { end(failure(QStringLiteral("Render failed: the page's process ended"))); });
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] { end(failure(QStringLiteral("Render timed out"))); });
        m_poll.setInterval(pollMs);
        connect(&m_poll, &QTimer::timeout, this, &RenderJob::poll);
        m_limit.start(limitMs);
        m_poll.start();
        m_page->load(QUrl(address));
    }

    ~RenderJob() override
    {
        // The page goes first, its process told to end with it, then its profile.
        delete m_page;
        delete m_profile;
    }

Q_SIGNALS:
    void done(RenderJob *job, const RenderedPage &page);

private:
    static RenderedPage failure(const QString &problem)
    {
        RenderedPage page;
        page.problem = problem;
        return page;
    }

    void poll()
    {
        if (m_asking)
            return; // a page busy in its own script has not answered yet
        m_asking = true;
        QPointer<RenderJob> self(this);
        m_page->runJavaScript(QLatin1String(snapshotScript), QWebEngineScript::MainWorld,
                              [self](const QVariant &result) {
                                  if (self)
                                      self->snapshotTaken(result.toString());
                              });
    }

    void snapshotTaken(const QString &snapshot)
    {
        m_asking = false;
        if (m_ended)
            return;
        if (snapshot != m_snapshot || !m_stable.isValid()) {
            m_snapshot = snapshot;
            m_stable.start();
            return;
        }
        const bool quiet = snapshot.startsWith(QLatin1String("0 "));
        if (!m_loaded || !quiet || m_stable.elapsed() < WebRenderer::settleMs)
            return;
        m_poll.stop();
        if (!m_loadedOk) {
            end(failure(QStringLiteral("Render failed: the page did not load")));
            return;
        }
        QPointer<RenderJob> self(this);
        m_page->runJavaScript(QLatin1String(documentScript), QWebEngineScript::ApplicationWorld,
                              [self](const QVariant &result) {
                                  if (!self)
                                      return;
                                  const QVariantMap found = result.toMap();
                                  RenderedPage page;
                                  page.address = found.value(QStringLiteral("address")).toString();
                                  page.html = found.value(QStringLiteral("html")).toString();
                                  page.text = found.value(QStringLiteral("text")).toString();
                                  self->end(page);
                              });
    }

    void end(const RenderedPage &page)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_poll.stop();
        m_limit.stop();
        Q_EMIT done(this, page);
    }

    QWebEngineProfile *m_profile;
    QuietPage *m_page;
    QTimer m_limit;
    QTimer m_poll;
    QElapsedTimer m_stable; // since the page last changed
    QString m_snapshot;
    bool m_loaded = false;
    bool m_loadedOk = false;
    bool m_asking = false;
    bool m_ended = false;
};

WebRenderer::WebRenderer(QObject *parent)
    : PageRenderer(parent)
{
}

WebRenderer::~WebRenderer()
{
    // Cancelled pages not deleted yet go too.
    m_jobs.clear();
    qDeleteAll(findChildren<RenderJob *>(Qt::FindDirectChildrenOnly));
}

void WebRenderer::render(int ticket, const QString &address)
{
    m_browserStarted = true;
    auto *job = new RenderJob(address, limitMs, this);
    m_jobs.insert(job, ticket);
    connect(job, &RenderJob::done, this, &WebRenderer::finished, Qt::QueuedConnection);
}

void WebRenderer::finished(RenderJob *job, const RenderedPage &page)
{
    const auto it = m_jobs.find(job);
    if (it == m_jobs.end())
        return; // cancelled
    const int ticket = it.value();
    m_jobs.erase(it);
    job->deleteLater();
    Q_EMIT rendered(ticket, page);
}

void WebRenderer::cancel()
{
    const QList<RenderJob *> jobs = m_jobs.keys();
    m_jobs.clear();
    for (RenderJob *job : jobs)
        job->deleteLater();
}

#include "webrenderer.moc"
