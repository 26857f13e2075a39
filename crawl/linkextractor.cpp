#include "crawl/linkextractor.h"

#include "crawl/contentfingerprint.h"
#include "crawl/htmlscan.h"
#include "web/httpresponse.h"
#include "web/percentencoding.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// A path whose last segment ends so names a style sheet, a script, an
// image, a font or a feed: no page for the sitemap.
constexpr QLatin1String skippedSuffixes[] = {
    QLatin1String(".css"),  QLatin1String(".js"),    QLatin1String(".mjs"),  QLatin1String(".map"),
    QLatin1String(".png"),  QLatin1String(".jpg"),   QLatin1String(".jpeg"), QLatin1String(".gif"),
    QLatin1String(".svg"),  QLatin1String(".webp"),  QLatin1String(".ico"),  QLatin1String(".woff"),
    QLatin1String(".woff2"), QLatin1String(".rss"),  QLatin1String(".atom"),
};

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The length of "http://" or "https://" (any letter case) at the start, or 0.
qsizetype httpSchemeLength(QStringView value)
{
    if (value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return 7;
    if (value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return 8;
    return 0;
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
bool hasScheme(QStringView value)
{
    if (value.isEmpty() || !isAsciiLetter(value.front()))
        return false;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char(':'))
            return true;
        if (!isAsciiLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    return false;
}

// The authority of an absolute address: from after "://" up to the first "/", "?" or the end.
QStringView hostPart(QStringView address, qsizetype schemeLength)
{
    const QStringView rest = address.mid(schemeLength);
    qsizetype end = 0;
    while (end < rest.size() && rest.at(end) != QLatin1Char('/') && rest.at(end) != QLatin1Char('?'))
        ++end;
    return rest.left(end);
}

bool isSitesAddress(QStringView address, const QString &siteHost)
{
    const qsizetype schemeLength = httpSchemeLength(address);
    return schemeLength > 0 && hostPart(address, schemeLength).contains(siteHost);
}

// "H/page", "www.H?x" or "H" alone: the site's host written without a scheme.
bool isHostQualified(QStringView value, const QString &siteHost)
{
    if (siteHost.isEmpty())
        return false;
    QStringView rest = value;
    if (rest.startsWith(QLatin1String("www.")) && !siteHost.startsWith(QLatin1String("www."))
        && rest.mid(4).startsWith(siteHost))
        rest = rest.mid(4);
    if (!rest.startsWith(siteHost))
        return false;
    rest = rest.mid(siteHost.size());
    return rest.isEmpty() || rest.front() == QLatin1Char('/') || rest.front() == QLatin1Char('?');
}

struct Address
{
    QStringView scheme;    // without ":"
    QStringView authority; // without "//"
    QStringView path;
    QStringView query;     // without "?"
    bool hasAuthority = false;
    bool hasQuery = false;
};

// Splits a reference or an address that has no fragment.
Address splitAddress(QStringView text)
{
    Address parts;
    if (hasScheme(text)) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        parts.scheme = text.left(colon);
        text = text.mid(colon + 1);
    }
    if (text.startsWith(QLatin1String("//"))) {
        text = text.mid(2);
        qsizetype end = 0;
        while (end < text.size() && text.at(end) != QLatin1Char('/') && text.at(end) != QLatin1Char('?'))
            ++end;
        parts.authority = text.left(end);
        parts.hasAuthority = true;
        text = text.mid(end);
    }
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        parts.query = text.mid(question + 1);
        parts.hasQuery = true;
        text = text.left(question);
    }
    parts.path = text;
    return parts;
}

QString mergePaths(const Address &base, QStringView referencePath)
{
    if (base.hasAuthority && base.path.isEmpty())
        return QLatin1Char('/') + referencePath.toString();
    const qsizetype lastSlash = base.path.lastIndexOf(QLatin1Char('/'));
    QString merged;
    merged.reserve(lastSlash + 1 + referencePath.size());
    merged.append(base.path.left(lastSlash + 1));
    merged.append(referencePath);
    return merged;
}

// A value as a browser reads it: C0 controls and blanks trimmed from both
// ends, tabs and line breaks inside removed, and the fragment cut, since it
// names a place in the page and not another page.
QString cleanedReference(QStringView value)
{
    while (!value.isEmpty() && value.front().unicode() <= 0x20)
        value = value.sliced(1);
    while (!value.isEmpty() && value.back().unicode() <= 0x20)
        value.chop(1);
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        value.truncate(hash);
    QString cleaned = value.toString();
    cleaned.remove(QLatin1Char('\t'));
    cleaned.remove(QLatin1Char('\n'));
    cleaned.remove(QLatin1Char('\r'));
    return cleaned;
}

// The link with a host written in Unicode turned into the ASCII name DNS
// knows (IDNA), as Begin does with a typed host. A host IDNA refuses stays
// as it is.
QString withAsciiHost(const QString &link)
{
    const qsizetype schemeEnd = link.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return link;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < link.size() && link.at(authorityEnd) != QLatin1Char('/')
           && link.at(authorityEnd) != QLatin1Char('?'))
        ++authorityEnd;
    const QStringView authority = QStringView(link).sliced(authorityStart, authorityEnd - authorityStart);
    const qsizetype hostStart = authority.lastIndexOf(QLatin1Char('@')) + 1;
    qsizetype hostEnd = authority.lastIndexOf(QLatin1Char(':'));
    if (hostEnd < hostStart)
        hostEnd = authority.size();
    const QStringView host = authority.sliced(hostStart, hostEnd - hostStart);
    if (std::all_of(host.begin(), host.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return link;
    const QByteArray ace = QUrl::toAce(host.toString());
    if (ace.isEmpty())
        return link;
    QString withAce = link.left(authorityStart + hostStart);
    withAce.append(QLatin1String(ace));
    withAce.append(QStringView(link).mid(authorityStart + hostEnd));
    return withAce;
}

// The link in ASCII: every other character as the percent-encoded bytes of
// its UTF-8 form, so that an e-acute gives "%C3%A9" whatever the page's
// encoding was. An existing %XX stays as it is.
QString asciiAddress(const QString &link)
{
    qsizetype first = 0;
    while (first < link.size() && link.at(first).unicode() < 0x80)
        ++first;
    if (first == link.size())
        return link;

    QByteArray out = QStringView(link).left(first).toLatin1();
    for (qsizetype i = first; i < link.size(); ++i) {
        const QChar c = link.at(i);
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < link.size() && link.at(i + 1).isLowSurrogate())
            length = 2;
        // A lone surrogate stands for no character.
        const QByteArray utf8 = c.isSurrogate() && length == 1 ? QStringView(u"\uFFFD").toUtf8()
                                                               : QStringView(link).mid(i, length).toUtf8();
        for (char byte : utf8)
            appendPercentEncoded(out, uchar(byte));
        i += length - 1;
    }
    return QString::fromLatin1(out);
}

// Whether the last segment of an absolute address's path (not its query)
// ends in a skipped suffix, in any letter case.
bool isSkippedFile(QStringView address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    qsizetype pathStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    while (pathStart < address.size() && address.at(pathStart) != QLatin1Char('/')
           && address.at(pathStart) != QLatin1Char('?'))
        ++pathStart;
    QStringView path = address.mid(pathStart);
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    if (question >= 0)
        path.truncate(question);
    const QStringView segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView suffix = segment.mid(dot);
    for (QLatin1String skipped : skippedSuffixes) {
        if (suffix.size() == skipped.size() && suffix.compare(skipped, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray bodyFingerprint(QByteArrayView body)
{
    // XXH3 (Debian's libxxhash, inlined): 128 bits at a fraction of a cycle
    // a byte, where SHA-256 took more than half of a crawl's work, and the
    // same in every process, so that a crawl store can keep it (Qt's own
    // qHash mixes in a seed of the process). A server that makes two of its
    // own pages collide only hides one of them from its own sitemap.
    const XXH128_hash_t hash = XXH3_128bits(body.data(), size_t(body.size()));
    QByteArray digest(16, Qt::Uninitialized);
    XXH128_canonicalFromHash(reinterpret_cast<XXH128_canonical_t *>(digest.data()), hash);
    return digest;
}

QString resolveReference(QStringView base, QStringView reference)
{
    const Address from = splitAddress(base);
    const Address ref = splitAddress(reference);

    QStringView scheme = from.scheme;
    QStringView authority = from.authority;
    bool hasAuthority = from.hasAuthority;
    QString path;
    QStringView query = ref.query;
    bool hasQuery = ref.hasQuery;

    if (!ref.scheme.isEmpty()) {
        scheme = ref.scheme;
        authority = ref.authority;
        hasAuthority = ref.hasAuthority;
        path = removeDotSegments(ref.path);
    } else if (ref.hasAuthority) {
        authority = ref.authority;
        path = removeDotSegments(ref.path);
    } else if (ref.path.isEmpty()) {
        path = from.path.toString();
        if (!ref.hasQuery) {
            query = from.query;
            hasQuery = from.hasQuery;
        }
    } else if (ref.path.startsWith(QLatin1Char('/'))) {
        path = removeDotSegments(ref.path);
    } else {
        path = removeDotSegments(mergePaths(from, ref.path));
    }

    // Made once to its size: a page may resolve thousands of links.
    QString target;
    target.reserve(scheme.size() + 3 + authority.size() + path.size() + 1 + query.size());
    target.append(scheme);
    target.append(QLatin1Char(':'));
    if (hasAuthority)
        target.append(QLatin1String("//")).append(authority);
    target.append(path);
    if (hasQuery)
        target.append(QLatin1Char('?')).append(query);
    return target;
}

QString siteLinkFor(QStringView rawValue, const LinkRules &rules)
{
    // Empty, or only a fragment: the page itself.
    const QString value = cleanedReference(rawValue);
    if (value.isEmpty() || !value.contains(rules.filterText))
        return QString();

    QString link;
    if (const qsizetype schemeLength = httpSchemeLength(value)) {
        link = value.left(schemeLength).toLower();
        link.append(QStringView(value).mid(schemeLength));
    } else if (isHostQualified(value, rules.siteHost)) {
        link = QLatin1String("http://");
        link.append(value);
    } else if (hasScheme(value)) {
        return QString(); // mailto:, tel:, javascript:, ftp: ... are no pages of the site
    } else {
        link = resolveReference(rules.pageAddress, value);
    }
    link = normalisedAddress(asciiAddress(withAsciiHost(link)));
    // A raw quote, in the value or in the <base> it resolves against, comes
    // from broken markup, not from an address.
    if (link.contains(QLatin1Char('"')) || isSkippedFile(link) || !isSitesAddress(link, rules.siteHost))
        return QString();

    // The sitemap writes an ASCII character as at most three ("%" as "%25",
    // a blank as "%20"); only a link that could pass the limit that way is
    // measured as it will be written.
    if (link.size() * 3 > maxLinkLength && sitemapAddress(link).size() > maxLinkLength)
        return QString();
    return link;
}

RobotsDirectives robotsDirectives(QStringView text)
{
    RobotsDirectives directives;
    for (QStringView token : text.split(QLatin1Char(','))) {
        token = token.trimmed();
        const qsizetype colon = token.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            // "cartolle: noindex" is ours; "otherbot: noindex" and
            // "unavailable_after: ..." are not.
            if (token.left(colon).trimmed().compare(QLatin1String("cartolle"), Qt::CaseInsensitive) != 0)
                continue;
            token = token.mid(colon + 1).trimmed();
        }
        const bool none = token.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
        if (none || token.compare(QLatin1String("noindex"), Qt::CaseInsensitive) == 0)
            directives.noindex = true;
        if (none || token.compare(QLatin1String("nofollow"), Qt::CaseInsensitive) == 0)
            directives.nofollow = true;
    }
    return directives;
}

PageReading readPage(QStringView pageText, const LinkRules &rules, FetchFailure cut, const QDateTime &now)
{
    return readPage(QByteArrayView(pageText.toLatin1()), rules, cut, now);
}

namespace {

// readPage; with textFingerprint, also the fingerprint of the visible text
// when the page's text was read whole, as contentFingerprint reads it.
PageReading readAnswer(QByteArrayView answer, const LinkRules &rules, FetchFailure cut, const QDateTime &now,
                       std::optional<quint64> *textFingerprint)
{
    const ResponseHead head = parseResponseHead(answer);
    PageReading reading;
    reading.outcome = outcomeOfAnswer(head, rules.pageAddress, cut, now);

    QSet<QString> seen;
    auto take = [&](QStringView value, const LinkRules &linkRules) {
        QString link = siteLinkFor(value, linkRules);
        if (link.isEmpty())
            return;
        const qsizetype seenBefore = seen.size();
        seen.insert(link); // one search of the set, not two
        if (seen.size() > seenBefore)
            reading.links.append(std::move(link));
    };

    // Only an HTML page, or text without a status line, is read; a redirect
    // gives its target alone.
    if (head.hasStatusLine) {
        if (head.status >= 300 && head.status < 400) {
            take(head.location, rules);
            return reading;
        }
        if (head.status < 200 || head.status >= 300)
            return reading;
        if (!head.contentType.isEmpty() && !isHtmlMediaType(mediaTypeOf(head.contentType)))
            return reading;
    }

    // NUL bytes are dropped, as they always were: no link holds one. Only a
    // page that has them is copied.
    QByteArrayView body = answer.sliced(head.bodyOffset);
    if (reading.outcome.isPage())
        reading.fingerprint = bodyFingerprint(body);
    else
        textFingerprint = nullptr; // only a page has one
    QByteArray withoutNul;
    if (body.contains('\0')) {
        withoutNul = body.toByteArray();
        withoutNul.replace(QByteArrayView("\0", 1), QByteArrayView());
        body = withoutNul;
        textFingerprint = nullptr; // the fingerprint reads the bytes as they came
    }
    QString visible;
    const HtmlPage page = scanHtml(body, charsetOf(head.contentType), textFingerprint ? &visible : nullptr);
    if (textFingerprint)
        *textFingerprint = visibleTextFingerprint(visible);
    LinkRules pageRules = rules;
    if (!page.baseHref.isEmpty())
        pageRules.pageAddress = resolveReference(rules.pageAddress, cleanedReference(page.baseHref));

    const RobotsDirectives header = robotsDirectives(head.robotsTag);
    const RobotsDirectives meta = robotsDirectives(page.metaRobots);
    PageOutcome &outcome = reading.outcome;

    if (!page.canonical.isEmpty() && outcome.isPage()) {
        // Judged without the filter text: the page names its own address.
        LinkRules canonicalRules = pageRules;
        canonicalRules.filterText.clear();
        const QString canonical = siteLinkFor(page.canonical, canonicalRules);
        if (canonical.isEmpty()) {
            const QString named = cleanedReference(page.canonical);
            outcome.ignoredCanonical =
                named.isEmpty() ? QString() : resolveReference(pageRules.pageAddress, named);
        } else if (canonical != rules.pageAddress) {
            outcome.kind = PageOutcome::Kind::Canonical;
            outcome.canonical = canonical;
            if (canonical.contains(rules.filterText))
                take(canonical, canonicalRules);
        }
    }
    if ((header.noindex || meta.noindex) && (outcome.isPage() || outcome.kind == PageOutcome::Kind::Canonical)) {
        outcome.kind = PageOutcome::Kind::NoIndex;
        outcome.canonical.clear();
    }
    if (header.nofollow || meta.nofollow)
        return reading;

    seen.reserve(seen.size() + page.links.size());
    for (const HtmlLink &link : page.links) {
        if (!link.nofollow)
            take(link.href, pageRules);
    }
    return reading;
}

} // namespace

PageReading readPage(QByteArrayView answer, const LinkRules &rules, FetchFailure cut, const QDateTime &now)
{
    return readAnswer(answer, rules, cut, now, nullptr);
}

PageReading readPageWithTextFingerprint(QByteArrayView answer, const LinkRules &rules, FetchFailure cut,
                                        const QDateTime &now)
{
    std::optional<quint64> taken;
    PageReading reading = readAnswer(answer, rules, cut, now, &taken);
    if (reading.outcome.isPage())
        reading.textFingerprint = taken ? *taken : contentFingerprint(answer);
    return reading;
}

QVector<QString> extractSiteLinks(QStringView pageText, const LinkRules &rules)
{
    return readPage(pageText, rules).links;
}
