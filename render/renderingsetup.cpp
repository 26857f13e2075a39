#include "render/renderingsetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

void prepareRendering()
{
    // Chromium's switches for pages nobody sees, and none of its own traffic:
    // no updates, no first-run work, no background fetches.
    static const char switches[] =
        "--disable-background-timer-throttling --disable-renderer-backgrounding "
        "--disable-backgrounding-occluded-windows --disable-background-networking "
        "--disable-component-update --disable-default-apps --disable-sync --disable-extensions "
        "--disable-domain-reliability --disable-client-side-phishing-detection "
        "--no-first-run --no-default-browser-check --no-pings --mute-audio --disable-gpu";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-background-timer-throttling"))
        flags = (flags.isEmpty() ? QByteArray() : flags + ' ') + switches;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Chromium will not start its sandbox as root; everywhere else it is used.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt WebEngine describes its OpenGL set-up on start: not the crawl's news.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}
