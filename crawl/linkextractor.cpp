#include "crawl/linkextractor.h"

#include "sitemap/sitemapwriter.h"

#include <QSet>

namespace {

// UTF-16 needles: a Latin-1 needle would be converted on every search.
constexpr QStringView skipPatterns[] = {
    u".css", u".js", u".png", u".jpg", u".gif", u".jpeg", u"javascript:", u"#", u".ico", u".rss",
};

constexpr QStringView attributeName = u"href=";

// Where the next href=" begins at or after from, or -1. The quote is looked
// for first, by a fast character search, and then the name before it: this
// is much quicker than a search for the whole sequence.
qsizetype findHrefStart(QStringView text, qsizetype from)
{
    qsizetype quote = from + attributeName.size();
    while (quote < text.size()) {
        quote = text.indexOf(QLatin1Char('"'), quote);
        if (quote < 0)
            return -1;
        if (text.mid(quote - attributeName.size(), attributeName.size()) == attributeName)
            return quote - attributeName.size();
        ++quote;
    }
    return -1;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Whether the value contains any of the skip patterns. Every pattern begins
// with ".", "#" or "j", so one pass over the value looks for those and tries
// the patterns only there: ten substring searches per value cost far more.
bool hasSkipPattern(QStringView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if (c != u'.' && c != u'#' && c != u'j')
            continue;
        const QStringView rest = value.mid(i);
        for (QStringView pattern : skipPatterns) {
            if (rest.startsWith(pattern))
                return true;
        }
    }
    return false;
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
    QString merged = base.path.left(lastSlash + 1).toString();
    merged.append(referencePath);
    return merged;
}

} // namespace

QString removeDotSegments(QStringView input)
{
    // A dot segment stands at the start or after a "/"; most paths have none.
    if (!input.startsWith(u'.') && !input.contains(u"/."))
        return input.toString();

    QString output;
    output.reserve(input.size());
    auto dropLastSegment = [&output] {
        const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
        output.truncate(slash < 0 ? 0 : slash);
    };
    qsizetype i = 0;
    const qsizetype n = input.size();
    while (i < n) {
        const QStringView rest = input.mid(i);
        if (rest.startsWith(QLatin1String("../"))) {
            i += 3;
        } else if (rest.startsWith(QLatin1String("./"))) {
            i += 2;
        } else if (rest.startsWith(QLatin1String("/./"))) {
            i += 2; // leaves "/..." in the input
        } else if (rest == QLatin1String("/.")) {
            output += QLatin1Char('/');
            break;
        } else if (rest.startsWith(QLatin1String("/../"))) {
            i += 3;
            dropLastSegment();
        } else if (rest == QLatin1String("/..")) {
            dropLastSegment();
            output += QLatin1Char('/');
            break;
        } else if (rest == QLatin1String(".") || rest == QLatin1String("..")) {
            break;
        } else {
            qsizetype end = rest.indexOf(QLatin1Char('/'), rest.startsWith(QLatin1Char('/')) ? 1 : 0);
            if (end < 0)
                end = rest.size();
            output += rest.left(end);
            i += end;
        }
    }
    return output;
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

    QString target = scheme.toString();
    target.append(QLatin1Char(':'));
    if (hasAuthority)
        target.append(QLatin1String("//")).append(authority);
    target.append(path);
    if (hasQuery)
        target.append(QLatin1Char('?')).append(query);
    return target;
}

std::optional<QStringView> redirectTarget(QStringView pageText)
{
    // "HTTP/1.x 3xx ..." on the first line.
    if (!pageText.startsWith(QLatin1String("HTTP/")))
        return std::nullopt;
    qsizetype lineEnd = pageText.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        lineEnd = pageText.size();
    const QStringView statusLine = pageText.left(lineEnd);
    const qsizetype space = statusLine.indexOf(QLatin1Char(' '));
    if (space < 0 || space + 4 > statusLine.size())
        return std::nullopt;
    const QStringView code = statusLine.mid(space + 1, 3);
    if (code.at(0) != QLatin1Char('3') || !code.at(1).isDigit() || !code.at(2).isDigit())
        return std::nullopt;
    if (space + 4 < statusLine.size() && statusLine.at(space + 4) != QLatin1Char(' ')
        && statusLine.at(space + 4) != QLatin1Char('\r'))
        return std::nullopt;

    // The header lines end at the first empty line.
    qsizetype start = lineEnd + 1;
    while (start < pageText.size()) {
        qsizetype end = pageText.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = pageText.size();
        QStringView line = pageText.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).compare(QLatin1String("Location"), Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
        start = end + 1;
    }
    return std::nullopt;
}

QString siteLinkFor(QStringView rawValue, const LinkRules &rules)
{
    const QStringView value = rawValue.trimmed();
    if (value.isEmpty() || hasSkipPattern(value) || !value.contains(rules.filterText))
        return QString();
    // An href value ends at a quote; a Location value that holds one is no address.
    if (value.contains(QLatin1Char('"')))
        return QString();

    QString link;
    if (const qsizetype schemeLength = httpSchemeLength(value)) {
        link = value.left(schemeLength).toString().toLower();
        link.append(value.mid(schemeLength));
    } else if (isHostQualified(value, rules.siteHost)) {
        link = QLatin1String("http://");
        link.append(value);
    } else if (hasScheme(value)) {
        return QString(); // mailto:, tel:, ftp: ... are no pages of the site
    } else {
        link = resolveReference(rules.pageAddress, value);
    }

    // Encoding makes a character at most nine long; only a link that could
    // pass the limit that way is measured as the sitemap will write it.
    if ((link.size() * 9 > maxLinkLength && sitemapAddress(link).size() > maxLinkLength)
        || !isSitesAddress(link, rules.siteHost))
        return QString();
    return link;
}

QVector<QString> extractSiteLinks(QStringView pageText, const LinkRules &rules)
{
    QVector<QString> links;
    QSet<QString> seen;
    auto take = [&](QStringView value) {
        QString link = siteLinkFor(value, rules);
        if (!link.isEmpty() && !seen.contains(link)) {
            seen.insert(link);
            links.append(std::move(link));
        }
    };

    if (const auto location = redirectTarget(pageText))
        take(*location);

    qsizetype position = 0;
    for (;;) {
        const qsizetype found = findHrefStart(pageText, position);
        if (found < 0)
            break;
        position = found + attributeName.size() + 1;
        qsizetype close = pageText.indexOf(QLatin1Char('"'), position);
        if (close < 0)
            close = pageText.size();
        take(pageText.mid(position, close - position));
    }
    return links;
}
