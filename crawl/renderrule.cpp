/*
 * Judges whether a fetched page is a script-built shell worth rendering, and reads a rendered page
 * back into the crawl. shapeOfHtml makes one rough pass that counts visible text and script
 * elements. readRenderedPage wraps the browser's document in a made-up 200 answer for readPage, so
 * the rendered links meet the same rules.
 */
#include "crawl/renderrule.h"

#include "web/httpresponse.h"

#include <QCryptographicHash>

namespace {

// The name must be followed by '>', '/' or a space, so "<scripts>" is not taken for script.
bool startsWithTag(QStringView text, qsizetype at, QLatin1String name)
{
    if (text.size() - at < name.size() + 1)
        return false;
    if (text.mid(at, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const QChar after = text.at(at + name.size());
    return after == QLatin1Char('>') || after == QLatin1Char('/') || after.isSpace();
}

// Where the element whose contents are not shown ends: after its end tag,
// or the end of the text.
qsizetype afterEndTag(QStringView text, qsizetype from, QLatin1String name)
{
    const QString endTag = QLatin1String("</") + name;
    const qsizetype end = text.indexOf(endTag, from, Qt::CaseInsensitive);
    // Without an end tag, an unclosed script hides everything after it.
    if (end < 0)
        return text.size();
    const qsizetype close = text.indexOf(QLatin1Char('>'), end);
    return close < 0 ? text.size() : close + 1;
}

} // namespace

PageShape shapeOfHtml(QStringView html)
{
    // A rough reading is enough: it tells a shell from a page, and a page
    // taken for a shell only costs a render.
    static const QLatin1String hidden[] = {QLatin1String("script"), QLatin1String("style"),
                                           QLatin1String("template"), QLatin1String("noscript")};
    PageShape shape;
    // Leading spaces are not counted, and each run of spaces counts one: "a  b" gives 3.
    bool inSpace = true;
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c != QLatin1Char('<')) {
            if (c.isSpace()) {
                if (!inSpace)
                    ++shape.textLength;
                inSpace = true;
            } else {
                ++shape.textLength;
                inSpace = false;
            }
            ++i;
            continue;
        }
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? html.size() : end + 3;
            continue;
        }
        // A '<' with no later '>' ends the scan, and the rest of the text goes uncounted.
        const qsizetype close = html.indexOf(QLatin1Char('>'), i);
        const qsizetype afterTag = close < 0 ? html.size() : close + 1;
        bool skipped = false;
        for (const QLatin1String &name : hidden) {
            if (startsWithTag(html, i + 1, name)) {
                if (name == QLatin1String("script"))
                    ++shape.scripts;
                i = afterEndTag(html, afterTag, name);
                skipped = true;
                break;
            }
        }
        if (!skipped)
            i = afterTag;
    }
    // A trailing run of spaces has no word after it, so "a " counts 2 and is cut back to 1.
    if (shape.textLength > 0 && inSpace)
        --shape.textLength; // the space after the last word
    return shape;
}

bool needsRendering(RenderMode mode, const PageOutcome &outcome, int followableLinks, const PageShape &shape)
{
    if (mode == RenderMode::Never || !outcome.isPage())
        return false;
    if (mode == RenderMode::Always)
        return true;
    // A page without scripts is never a shell. In Auto, a page renders when it has no followable
    // links, or has few links and little text.
    if (shape.scripts == 0)
        return false;
    return followableLinks == 0 || (followableLinks <= shellMostLinks && shape.textLength < shellMostText);
}

PageReading readRenderedPage(const PageReading &fetched, const QString &robotsTag, const RenderedPage &rendered,
                             const LinkRules &rules)
{
    PageReading reading = fetched;
    // A failed render keeps the fetched links and fingerprint, and marks only the outcome.
    if (!rendered.problem.isEmpty()) {
        reading.outcome.kind = PageOutcome::Kind::RenderFailed;
        reading.outcome.renderProblem = rendered.problem;
        return reading;
    }
    // The rendered document goes through the reading of a fetched page, so
    // its links pass the same rules.
    QByteArray answer = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n");
    // The fetched X-Robots-Tag is carried over, so its noindex or nofollow still applies to the
    // rendered document.
    if (!robotsTag.isEmpty())
        answer += "X-Robots-Tag: " + robotsTag.toLatin1() + "\r\n";
    answer += "\r\n";
    answer += rendered.html.toUtf8();
    LinkRules renderedRules = rules;
    if (!rendered.address.isEmpty())
        renderedRules.pageAddress = rendered.address;
    const PageReading read = readPage(answer, renderedRules);

    reading.links = read.links;
    PageOutcome &outcome = reading.outcome;
    // Only kind and the canonical fields come from the rendered reading; status, reason and
    // lastModified stay those of the fetch.
    outcome.kind = read.outcome.kind;
    outcome.canonical = read.outcome.canonical;
    outcome.ignoredCanonical = read.outcome.ignoredCanonical;
    outcome.rendered = true;
    // A rendered page is told from others by what it shows, not by its shell.
    reading.fingerprint = outcome.isPage() ? renderedTextFingerprint(rendered.text) : QByteArray();
    return reading;
}

QByteArray renderedTextFingerprint(QStringView text)
{
    // simplified trims and collapses whitespace, so texts that differ only in spacing match. Empty
    // text gives no fingerprint.
    const QString folded = text.toString().simplified();
    if (folded.isEmpty())
        return QByteArray();
    // The hex SHA-256 is cut to 32 digits, which is 128 bits.
    return QCryptographicHash::hash(folded.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}
