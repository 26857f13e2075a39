#ifndef CARTOLLE_CRAWL_LINKEXTRACTOR_H
#define CARTOLLE_CRAWL_LINKEXTRACTOR_H

#include "crawl/pageoutcome.h"
#include "web/percentencoding.h"

#include <QDateTime>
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

// The site's links in an HTTP answer (or in page text without a status
// line): a 3xx gives its Location, a 2xx HTML page (or one without a
// Content-Type) the href of its <a> and <area> elements that are not
// rel="nofollow", resolved against its <base>; any other answer none.
// Links are absolute http or https addresses in ASCII, without fragment,
// in order of first appearance, each once.
QVector<QString> extractSiteLinks(QStringView pageText, const LinkRules &rules);

// What a fetched page comes to: its outcome and the links to queue.
struct PageReading
{
    PageOutcome outcome;
    QVector<QString> links;
    // For a page: a digest of its body's exact bytes (of its rendered text,
    // for a rendered page), to tell the same page served under two
    // addresses. Empty for any other outcome.
    QByteArray fingerprint;
    // The fingerprint of what a reader of the page sees (contentFingerprint),
    // when it was taken as the page was read, for a crawl store to compare
    // between runs; without it the store takes it itself.
    std::optional<quint64> textFingerprint;
};

// Reads an answer fetched from rules.pageAddress as the crawl does: its
// outcome (outcomeOfAnswer), refined by what the page asks of search
// engines, and its links (extractSiteLinks). A page whose X-Robots-Tag
// header or <meta name="robots"> (or name="cartolle") says noindex is
// NoIndex; nofollow there keeps all its links out. A page whose
// <link rel="canonical"> names another address of the site is Canonical,
// and that address is its first link; a canonical of another site or
// scheme is only noted.
PageReading readPage(QByteArrayView answer, const LinkRules &rules, FetchFailure cut = FetchFailure::None,
                     const QDateTime &now = QDateTime::currentDateTimeUtc());
// The same for an answer held as text, one character a byte.
PageReading readPage(QStringView pageText, const LinkRules &rules, FetchFailure cut = FetchFailure::None,
                     const QDateTime &now = QDateTime::currentDateTimeUtc());
// readPage, and for a page its textFingerprint, taken from the text as the
// links are read from it: one pass over the page where two would give the
// same value.
PageReading readPageWithTextFingerprint(QByteArrayView answer, const LinkRules &rules,
                                        FetchFailure cut = FetchFailure::None,
                                        const QDateTime &now = QDateTime::currentDateTimeUtc());

// The digest the same-page rule compares: equal for equal bytes, and 128
// bits, so that two different pages do not meet by chance.
QByteArray bodyFingerprint(QByteArrayView body);

// The robots directives of a meta content or an X-Robots-Tag value:
// comma-separated, case-blind; "none" is both; a directive for another
// crawler ("otherbot: noindex") is not ours.
struct RobotsDirectives
{
    bool noindex = false;
    bool nofollow = false;
};
RobotsDirectives robotsDirectives(QStringView text);

// The one value of a page as the crawl judges it: empty when it is dropped
// (off-site, another scheme, only a fragment, a style sheet, script, image,
// font or feed, or too long for the sitemap).
QString siteLinkFor(QStringView value, const LinkRules &rules);

// Resolves a reference against an absolute base address, as RFC 3986
// section 5.2 does. The reference's characters are kept as they are.
QString resolveReference(QStringView base, QStringView reference);

#endif
