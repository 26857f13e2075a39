#ifndef CARTOLLE_CRAWL_PAGEOUTCOME_H
#define CARTOLLE_CRAWL_PAGEOUTCOME_H

#include "web/fetchfailure.h"
#include "web/httpresponse.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringView>

// What the fetch of a row's address came to. Only a Page goes into the
// sitemap; every other kind keeps its row and says why it is left out.
struct PageOutcome
{
    enum class Kind {
        Page,      // 2xx with an HTML content type
        NotAPage,  // 2xx with another content type, or none
        Redirect,  // 3xx with a Location
        HttpError, // any other status
        Failed,    // no usable answer: see failure
        Blocked,   // not fetched: robots.txt disallows it
        NoIndex,   // a page that asks not to be indexed
        Canonical, // a page that names another address of the site as its own
        OtherSite, // a page of another scheme, host or port than the sitemap's site
        SamePage,  // a page whose bytes (or rendered text) an earlier listed page had
        RenderFailed, // a page that had to be rendered and could not be: see renderProblem
    };

    Kind kind = Kind::Failed;
    int status = 0;
    QString reason;
    QString contentType;
    QString location; // a redirect's target, absolute
    FetchFailure failure = FetchFailure::None;
    QString canonical;     // the address a Canonical page names
    QString ignoredCanonical; // a canonical address of another site or scheme, not followed
    QDateTime lastModified; // a valid Last-Modified of the answer, in UTC
    QString otherAddress;   // OtherSite: that site ("https://www.h"); SamePage: the earlier page
    bool rendered = false;  // the links were read from the page a browser built
    QString renderProblem;  // "Render timed out" ...

    bool isPage() const { return kind == Kind::Page; }
    // In plain words: "200 OK", "404 Not Found", "Redirects to ...",
    // "Not a page: application/pdf", "Host not found" ...
    QString explanation() const;

    // Every field counts: rows whose outcomes are equal share one copy.
    bool operator==(const PageOutcome &other) const;
};
Q_DECLARE_METATYPE(PageOutcome)

// The outcome of an answer fetched from pageAddress. cut is FetchFailure::AnswerCut
// when the fetcher stopped reading at its answer limit. A Last-Modified
// header is kept when it is valid and not after now.
PageOutcome outcomeOfAnswer(const ResponseHead &head, const QString &pageAddress, FetchFailure cut,
                            const QDateTime &now = QDateTime::currentDateTimeUtc());
PageOutcome outcomeOfAnswer(QStringView answer, const QString &pageAddress, FetchFailure cut,
                            const QDateTime &now = QDateTime::currentDateTimeUtc());

// The outcome of a fetch that ended without an answer.
PageOutcome outcomeOfFailure(FetchFailure failure);

// Why a row is left out of the sitemap, in a word or two that rows share:
// "404 Not Found", "Redirect", "Not a page", "Host not found", "Blocked by
// robots.txt", "noindex", "Canonical" ...; "Not fetched" for a row without
// an outcome. Empty for a page.
QString leftOutReason(const PageOutcome *outcome);

// The outcome of a row robots.txt keeps from being fetched.
PageOutcome blockedOutcome();

#endif
