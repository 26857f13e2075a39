// Link extraction on any page text, HTML reading included: every link it
// returns is one the sitemap can hold, of the site being crawled, in ASCII
// and without fragment, and the result does not depend on anything but the
// page and the rules.

#include "fuzzinput.h"

#include "crawl/linkextractor.h"
#include "sitemap/sitemapwriter.h"

#include <QSet>

namespace {

// Hosts as Begin leaves them, filters as typed, and the kinds of address a
// page is fetched from (the start page or a link of the table).
const char *const siteHosts[] = {"example.com", "www.tarnwell.example", "shop.example.org:8080", "a"};
const char *const filters[] = {"", "/", "example", "?"};
const char *const pageAddresses[] = {
    "http://%1/",
    "https://%1/",
    "http://%1/dir/page.html",
    "https://www.%1/a/b/c/",
    "http://%1?only=query",
    "http://%1/a/../b/./c?x=1&y=2",
    "https://%1",
    "http://user@%1/%7Euser/index.php?p=../x",
};

bool startsWithHttpScheme(const QString &link)
{
    return link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://"));
}

bool isAscii(const QString &link)
{
    for (QChar c : link) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// From after "://" up to the first "/" or "?".
QString hostOf(const QString &link)
{
    const qsizetype start = link.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < link.size() && link.at(end) != QLatin1Char('/') && link.at(end) != QLatin1Char('?'))
        ++end;
    return link.mid(start, end - start);
}

void checkLinks(const QString &text, const LinkRules &rules, bool followFirstLink)
{
    const QVector<QString> links = extractSiteLinks(text, rules);
    FUZZ_CHECK(extractSiteLinks(text, rules) == links);

    QSet<QString> seen;
    for (const QString &link : links) {
        FUZZ_CHECK(startsWithHttpScheme(link));
        FUZZ_CHECK(!link.contains(QLatin1Char('"')));
        FUZZ_CHECK(!link.contains(QLatin1Char('#')));
        FUZZ_CHECK(isAscii(link));
        FUZZ_CHECK(hostOf(link).contains(rules.siteHost));
        FUZZ_CHECK(sitemapAddress(link).size() <= maxLinkLength);
        FUZZ_CHECK(!seen.contains(link));
        seen.insert(link);
    }

    // The next page is fetched from a link of this one and resolves against it.
    if (followFirstLink && !links.isEmpty()) {
        LinkRules next = rules;
        next.pageAddress = links.front();
        checkLinks(text, next, false);
    }
}

bool hasDotSegment(const QString &path)
{
    return path.contains(QLatin1String("/./")) || path.contains(QLatin1String("/../"))
        || path.endsWith(QLatin1String("/.")) || path.endsWith(QLatin1String("/.."));
}

void checkDotSegments(const QString &path)
{
    const QString once = removeDotSegments(path);
    FUZZ_CHECK(!hasDotSegment(once));
    if (path.startsWith(QLatin1Char('/')))
        FUZZ_CHECK(removeDotSegments(once) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the rules, the rest is the page.
    const uint8_t choice = data[0];
    const QString host = QLatin1String(siteHosts[choice & 3]);
    LinkRules rules;
    rules.siteHost = host;
    rules.filterText = QLatin1String(filters[(choice >> 2) & 3]);
    rules.pageAddress = QLatin1String(pageAddresses[(choice >> 4) & 7]).arg(host);

    const QString text = pageText(data + 1, size - 1);
    checkLinks(text, rules, true);

    checkDotSegments(text);
    checkDotSegments(QLatin1Char('/') + text);
    return 0;
}
