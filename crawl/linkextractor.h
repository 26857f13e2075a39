#ifndef CARTOLLE_CRAWL_LINKEXTRACTOR_H
#define CARTOLLE_CRAWL_LINKEXTRACTOR_H

#include <QString>
#include <QStringView>
#include <QVector>

// The longest address a sitemap may hold, as it is written there; a longer
// link never enters the table.
inline constexpr qsizetype maxLinkLength = 2048;

// What decides which links of a page belong to the crawl.
struct LinkRules
{
    QString siteHost;    // the host being crawled, as Begin left it
    QString filterText;  // a link must contain it; empty passes all
    QString pageAddress; // where the page was fetched from: the base of relative links
};

// The site's links in an HTTP answer (or in page text without a status
// line): a 3xx gives its Location, a 2xx HTML page (or one without a
// Content-Type) the href of its <a> and <area> elements that are not
// rel="nofollow", resolved against its <base>; any other answer none.
// Links are absolute http or https addresses in ASCII, without fragment,
// in order of first appearance, each once.
QVector<QString> extractSiteLinks(QStringView pageText, const LinkRules &rules);

// The one value of a page as the crawl judges it: empty when it is dropped
// (off-site, another scheme, only a fragment, a style sheet, script, image,
// font or feed, or too long for the sitemap).
QString siteLinkFor(QStringView value, const LinkRules &rules);

// Resolves a reference against an absolute base address, as RFC 3986
// section 5.2 does. The reference's characters are kept as they are.
QString resolveReference(QStringView base, QStringView reference);

// RFC 3986 section 5.2.4.
QString removeDotSegments(QStringView path);

#endif
