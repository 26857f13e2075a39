#ifndef CARTOLLE_CRAWL_PAGEOUTCOME_H
#define CARTOLLE_CRAWL_PAGEOUTCOME_H

#include "web/fetchfailure.h"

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
    };

    Kind kind = Kind::Failed;
    int status = 0;
    QString reason;
    QString contentType;
    QString location; // a redirect's target, absolute
    FetchFailure failure = FetchFailure::None;

    bool isPage() const { return kind == Kind::Page; }
    // In plain words: "200 OK", "404 Not Found", "Redirects to ...",
    // "Not a page: application/pdf", "Host not found" ...
    QString explanation() const;

    bool operator==(const PageOutcome &other) const;
};
Q_DECLARE_METATYPE(PageOutcome)

// The outcome of an answer fetched from pageAddress. cut is FetchFailure::AnswerCut
// when the fetcher stopped reading at its answer limit.
PageOutcome outcomeOfAnswer(QStringView answer, const QString &pageAddress, FetchFailure cut);

// The outcome of a fetch that ended without an answer.
PageOutcome outcomeOfFailure(FetchFailure failure);

#endif
