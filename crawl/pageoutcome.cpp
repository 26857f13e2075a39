#include "crawl/pageoutcome.h"

#include "crawl/linkextractor.h"
#include "web/httpresponse.h"

namespace {

QString statusText(int status, const QString &reason)
{
    const QString code = QString::number(status);
    return reason.isEmpty() ? code : code + QLatin1Char(' ') + reason;
}

} // namespace

QString PageOutcome::explanation() const
{
    switch (kind) {
    case Kind::Page:
    case Kind::HttpError:
        return statusText(status, reason);
    case Kind::Redirect:
        return QStringLiteral("Redirects to ") + location;
    case Kind::NotAPage:
        return QStringLiteral("Not a page: ")
            + (contentType.isEmpty() ? QStringLiteral("no content type") : contentType);
    case Kind::Failed:
        break;
    }
    return fetchFailureText(failure);
}

bool PageOutcome::operator==(const PageOutcome &other) const
{
    return kind == other.kind && status == other.status && reason == other.reason
        && contentType == other.contentType && location == other.location && failure == other.failure;
}

PageOutcome outcomeOfAnswer(QStringView answer, const QString &pageAddress, FetchFailure cut)
{
    const ResponseHead head = parseResponseHead(answer);
    PageOutcome outcome;
    outcome.status = head.status;
    outcome.reason = head.reason;
    outcome.contentType = mediaTypeOf(head.contentType);

    if (!head.hasStatusLine) {
        outcome.failure = FetchFailure::ClosedEarly;
    } else if (cut != FetchFailure::None) {
        // A page cut short is not known to be the page the site serves.
        outcome.failure = cut;
    } else if (head.status >= 300 && head.status < 400 && !head.location.isEmpty()) {
        outcome.kind = PageOutcome::Kind::Redirect;
        outcome.location = resolveReference(pageAddress, head.location);
    } else if (head.status < 200 || head.status >= 300) {
        outcome.kind = PageOutcome::Kind::HttpError;
    } else if (isHtmlMediaType(outcome.contentType)) {
        outcome.kind = PageOutcome::Kind::Page;
    } else {
        outcome.kind = PageOutcome::Kind::NotAPage;
    }
    return outcome;
}

PageOutcome outcomeOfFailure(FetchFailure failure)
{
    PageOutcome outcome;
    outcome.failure = failure == FetchFailure::None ? FetchFailure::NetworkError : failure;
    return outcome;
}
