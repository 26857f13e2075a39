#ifndef CARTOLLE_CRAWL_RENDERRULE_H
#define CARTOLLE_CRAWL_RENDERRULE_H

#include "crawl/linkextractor.h"
#include "crawl/pagerenderer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// What a page's own HTML shows of it before any script runs.
struct PageShape
{
    int scripts = 0;     // <script> elements
    int textLength = 0;  // characters of text outside tags, scripts, styles and templates, spaces folded
};
PageShape shapeOfHtml(QStringView html);

// A page whose text and links stay under these, and that loads a script,
// is a shell in auto.
inline constexpr int shellMostLinks = 2;
inline constexpr int shellMostText = 500;

// Whether the crawl renders a page: never in Never; in Always, every 2xx
// HTML page; in Auto, a 2xx HTML page (PageOutcome::Kind::Page) that has a
// script and either no followable link of the site or at most shellMostLinks
// of them and under shellMostText characters of text. A page without a
// script cannot change in a browser and is never rendered.
bool needsRendering(RenderMode mode, const PageOutcome &outcome, int followableLinks, const PageShape &shape);

// A rendered page read as the crawl reads a fetched one (readPage): its
// links, robots meta and canonical from the rendered document, resolved
// against the address the document ended at. The fetched page's status,
// content type and Last-Modified stay; an X-Robots-Tag header (robotsTag)
// still holds. Without a rendered document, the fetched reading stays and
// the outcome is RenderFailed with the renderer's reason.
PageReading readRenderedPage(const PageReading &fetched, const QString &robotsTag, const RenderedPage &rendered,
                             const LinkRules &rules);

// A fingerprint of a rendered page's text: the same for the same words
// whatever the spacing; empty for a page without text.
QByteArray renderedTextFingerprint(QStringView text);

#endif
