#ifndef CARTOLLE_CRAWL_LINKEXTRACTOR_H
#define CARTOLLE_CRAWL_LINKEXTRACTOR_H

#include <QString>
#include <QStringView>
#include <QVector>

#include <optional>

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

// Finds every href="..." value of a page by plain text search (and, for a
// redirect, the Location header first) and returns the site's links as
// absolute http or https addresses, in order of first appearance, each once.
QVector<QString> extractSiteLinks(QStringView pageText, const LinkRules &rules);

// The one value of a page as the crawl judges it: empty when it is dropped.
QString siteLinkFor(QStringView value, const LinkRules &rules);

// Resolves a reference against an absolute base address, as RFC 3986
// section 5.2 does. The reference's characters are kept as they are.
QString resolveReference(QStringView base, QStringView reference);

// RFC 3986 section 5.2.4.
QString removeDotSegments(QStringView path);

// The first Location header of a 3xx answer, trimmed.
std::optional<QStringView> redirectTarget(QStringView pageText);

#endif
