/*
 * Turns a parsed answer head into a PageOutcome and words each outcome for the table.
 * outcomeOfAnswer copies status, reason, media type and a parsed Last-Modified, then picks the
 * kind in a fixed order: no status line, a cut answer, a 3xx with Location, a non-2xx status, an
 * HTML type, anything else. explanation gives a kind's full wording, and leftOutReason a shorter
 * one that rows can share, falling back to explanation where the detail is itself the reason.
 */
#include "crawl/pageoutcome.h"

#include "crawl/linkextractor.h"
#include "web/httpdate.h"
#include "web/httpresponse.h"

namespace {

// Joins a status and its reason phrase: 404 and "Not Found" give "404 Not Found", while an empty
// reason leaves just "404".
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
        // A page whose canonical pointed to another site or scheme still lists, and its
        // explanation notes the address not followed.
        if (!ignoredCanonical.isEmpty())
            return statusText(status, reason) + QStringLiteral("; canonical ignored: ") + ignoredCanonical;
        return statusText(status, reason);
    case Kind::HttpError:
        return statusText(status, reason);
    case Kind::Blocked:
        return QStringLiteral("Blocked by robots.txt");
    case Kind::NoIndex:
        return QStringLiteral("noindex");
    case Kind::Canonical:
        return QStringLiteral("Canonical: ") + canonical;
    case Kind::Redirect:
        return QStringLiteral("Redirects to ") + location;
    case Kind::NotAPage:
        return QStringLiteral("Not a page: ")
            + (contentType.isEmpty() ? QStringLiteral("no content type") : contentType);
    case Kind::OtherSite:
        return QStringLiteral("Another site: ") + otherAddress;
    case Kind::SamePage:
        return QStringLiteral("Same page as ") + otherAddress;
    case Kind::RenderFailed:
        return renderProblem;
    // Failed leaves the switch, so the failure's own text is used.
    case Kind::Failed:
        break;
    }
    return fetchFailureText(failure);
}

bool PageOutcome::operator==(const PageOutcome &other) const
{
    // Every field is compared, so outcomes that differ only in lastModified are not shared.
    return kind == other.kind && status == other.status && reason == other.reason
        && contentType == other.contentType && location == other.location && failure == other.failure
        && canonical == other.canonical && ignoredCanonical == other.ignoredCanonical
        && lastModified == other.lastModified && otherAddress == other.otherAddress && rendered == other.rendered
        && renderProblem == other.renderProblem;
}

PageOutcome outcomeOfAnswer(QStringView answer, const QString &pageAddress, FetchFailure cut, const QDateTime &now)
{
    return outcomeOfAnswer(parseResponseHead(answer), pageAddress, cut, now);
}

PageOutcome outcomeOfAnswer(const ResponseHead &head, const QString &pageAddress, FetchFailure cut, const QDateTime &now)
{
    PageOutcome outcome;
    if (!head.lastModified.isEmpty())
        outcome.lastModified = parseHttpDate(head.lastModified, now).value_or(QDateTime());
    outcome.status = head.status;
    outcome.reason = head.reason;
    outcome.contentType = mediaTypeOf(head.contentType);

    // Order matters: without a status line the later tests would read the zero status as an error,
    // and a cut answer fails even if its status says redirect or page. In both of these branches
    // kind stays Failed.
    if (!head.hasStatusLine) {
        outcome.failure = FetchFailure::ClosedEarly;
    } else if (cut != FetchFailure::None) {
        // A page cut short is not known to be the page the site serves.
        outcome.failure = cut;
    } else if (head.status >= 300 && head.status < 400 && !head.location.isEmpty()) {
        // A 3xx without a Location falls through to HttpError: a 304 with no Location, for
        // example.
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
    // None would name no failure, so it becomes NetworkError.
    outcome.failure = failure == FetchFailure::None ? FetchFailure::NetworkError : failure;
    return outcome;
}

PageOutcome blockedOutcome()
{
    PageOutcome outcome;
    outcome.kind = PageOutcome::Kind::Blocked;
    return outcome;
}

QString leftOutReason(const PageOutcome *outcome)
{
    if (!outcome)
        return QStringLiteral("Not fetched");
    switch (outcome->kind) {
    case PageOutcome::Kind::Page:
        return QString();
    case PageOutcome::Kind::Redirect:
        return QStringLiteral("Redirect");
    case PageOutcome::Kind::NotAPage:
        return QStringLiteral("Not a page");
    case PageOutcome::Kind::Canonical:
        return QStringLiteral("Canonical");
    case PageOutcome::Kind::OtherSite:
        return QStringLiteral("Another site");
    case PageOutcome::Kind::SamePage:
        return QStringLiteral("Same page");
    // The remaining kinds use their full explanation, such as "404 Not Found" or "Blocked by
    // robots.txt", as the shared reason.
    default:
        return outcome->explanation();
    }
}
