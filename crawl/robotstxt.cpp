#include "crawl/robotstxt.h"

#include "web/percentencoding.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c)
{
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// RFC 3986 unreserved: the same character encoded or not.
bool isUnreserved(uchar c)
{
    return isLetter(char(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// What RFC 3986 lets stand raw besides "%": unreserved, gen-delims, sub-delims.
bool mayStandRaw(uchar c)
{
    static constexpr QByteArrayView delimiters(":/?#[]@!$&'()*+,;=");
    return isUnreserved(c) || (c < 0x80 && delimiters.contains(char(c)));
}

// The delimiters a query may hold raw, which servers read the same encoded.
bool isQueryDelimiter(uchar c)
{
    return c == ':' || c == '/' || c == '?' || c == '@';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The product token a user-agent value or the program's name begins with.
QByteArrayView leadingToken(QByteArrayView value)
{
    qsizetype length = 0;
    while (length < value.size() && (isLetter(value[length]) || value[length] == '_' || value[length] == '-'))
        ++length;
    return value.first(length);
}

// The whole of path against a pattern of literal runs between '*'s (and an
// implied final '*' unless anchored). Each run is taken at its leftmost
// place after the one before, which is always right when '*' is the only
// wildcard: no backtracking, at worst path length times pattern length.
bool wildcardMatches(QByteArrayView pattern, bool anchored, QByteArrayView path)
{
    const qsizetype firstStar = pattern.indexOf('*');
    if (firstStar < 0)
        return anchored ? path == pattern : path.startsWith(pattern);

    const QByteArrayView head = pattern.first(firstStar);
    if (!path.startsWith(head))
        return false;
    qsizetype at = head.size();
    QByteArrayView rest = pattern.sliced(firstStar + 1);
    qsizetype end = path.size();
    if (anchored) {
        const qsizetype lastStar = rest.lastIndexOf('*');
        const QByteArrayView tail = lastStar < 0 ? rest : rest.sliced(lastStar + 1);
        if (end - at < tail.size() || !path.endsWith(tail))
            return false;
        end -= tail.size();
        rest = lastStar < 0 ? QByteArrayView() : rest.first(lastStar);
    }

    const QByteArrayView within = path.first(end);
    while (!rest.isEmpty()) {
        const qsizetype star = rest.indexOf('*');
        const QByteArrayView run = star < 0 ? rest : rest.first(star);
        rest = star < 0 ? QByteArrayView() : rest.sliced(star + 1);
        const qsizetype found = within.indexOf(run, at);
        if (found < 0)
            return false;
        at = found + run.size();
    }
    return true;
}

} // namespace

QByteArray normalisedRobotsPath(QByteArrayView bytes, bool isPattern)
{
    QByteArray out;
    out.reserve(bytes.size());
    bool inQuery = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '%') {
            if (i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) && isHexDigit(bytes[i + 2])) {
                const auto decoded = uchar(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
                if (isUnreserved(decoded) || (inQuery && isQueryDelimiter(decoded)))
                    out += char(decoded);
                else
                    appendPercentEncoded(out, decoded);
                i += 2;
            } else {
                out += "%25";
            }
            continue;
        }
        if (!isPattern && c == '#')
            break;
        if (c == '?')
            inQuery = true;
        if (c == '*' && isPattern)
            out += c;
        else if (c == '*' || c == '$' || !mayStandRaw(uchar(c)))
            appendPercentEncoded(out, uchar(c));
        else
            out += c;
    }
    return out;
}

RobotsRules RobotsRules::allowAll()
{
    return RobotsRules();
}

RobotsRules RobotsRules::disallowAll()
{
    RobotsRules rules;
    rules.addRule("/", false);
    return rules;
}

RobotsRules RobotsRules::parse(QByteArrayView file, QStringView productToken)
{
    RobotsRules rules;
    QByteArrayView text = file;
    if (text.size() > maxFileBytes) {
        rules.m_cut = true;
        text = text.first(maxFileBytes);
        // A line the cut runs through is left out: half a pattern matches
        // more than the whole one did.
        const char next = file[maxFileBytes];
        if (next != '\n' && next != '\r') {
            const qsizetype lineEnd = std::max(text.lastIndexOf('\n'), text.lastIndexOf('\r'));
            text = text.first(lineEnd + 1);
        }
    }
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    const QByteArray ownToken = productToken.toLatin1();
    const QByteArrayView own = leadingToken(ownToken);

    // Views into the file; only the chosen groups' rules are kept.
    std::vector<std::pair<QByteArrayView, bool>> ownRules;
    std::vector<std::pair<QByteArrayView, bool>> starRules;
    bool sawOwn = false;
    bool sawStar = false;
    bool groupIsOwn = false;
    bool groupIsStar = false;
    qint64 ownDelay = 0;
    qint64 starDelay = 0;
    // A rule before the first user-agent line belongs to no group and is
    // dropped; a user-agent line after rules starts a new group.
    bool afterAgentLine = false;

    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != '\n' && text[lineEnd] != '\r')
            ++lineEnd;
        QByteArrayView line = text.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (lineEnd + 1 < text.size() && text[lineEnd] == '\r' && text[lineEnd + 1] == '\n')
            ++lineStart;

        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line = line.first(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView key = trimmed(line.first(colon));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));

        if (key.compare("user-agent", Qt::CaseInsensitive) == 0) {
            if (!afterAgentLine) {
                groupIsOwn = false;
                groupIsStar = false;
            }
            afterAgentLine = true;
            const QByteArrayView agent = leadingToken(value);
            if (value.startsWith('*'))
                groupIsStar = true;
            else if (!agent.isEmpty() && agent.compare(own, Qt::CaseInsensitive) == 0)
                groupIsOwn = true;
            sawOwn = sawOwn || groupIsOwn;
            sawStar = sawStar || groupIsStar;
            continue;
        }

        if (key.compare("crawl-delay", Qt::CaseInsensitive) == 0) {
            // Not in RFC 9309, but widely honoured: the least gap between requests.
            afterAgentLine = false;
            bool ok = false;
            const double seconds = QByteArray(value.data(), value.size()).toDouble(&ok);
            if (ok && seconds > 0 && std::isfinite(seconds)) {
                const qint64 ms = qint64(qMin(seconds, double(maxCrawlDelayMs) / 1000) * 1000);
                if (groupIsOwn)
                    ownDelay = qMax(ownDelay, ms);
                else if (groupIsStar)
                    starDelay = qMax(starDelay, ms);
            }
            continue;
        }

        const bool allow = key.compare("allow", Qt::CaseInsensitive) == 0;
        if (!allow && key.compare("disallow", Qt::CaseInsensitive) != 0)
            continue; // sitemap, anything else: no part of a group
        afterAgentLine = false;
        if (groupIsOwn)
            ownRules.emplace_back(value, allow);
        else if (groupIsStar)
            starRules.emplace_back(value, allow);
    }

    rules.m_source = sawOwn ? Source::ProductGroup : sawStar ? Source::StarGroup : Source::NoGroup;
    rules.m_crawlDelayMs = sawOwn ? ownDelay : starDelay;
    for (const auto &[pattern, allow] : sawOwn ? ownRules : starRules) {
        if (rules.ruleCount() >= maxRules)
            break;
        rules.addRule(pattern, allow);
    }
    rules.sortRules();
    return rules;
}

void RobotsRules::addRule(QByteArrayView written, bool allow)
{
    // An empty value is no rule ("Disallow:" allows everything), and a value
    // that begins with neither "/" nor "*" could never match a path.
    if (written.isEmpty() || written.size() > maxPatternBytes)
        return;
    if (written.front() != '/' && written.front() != '*')
        return;

    Rule rule;
    rule.writtenBytes = written.size();
    rule.anchored = written.endsWith('$');
    rule.allow = allow;
    rule.pattern = normalisedRobotsPath(rule.anchored ? written.chopped(1) : written, true);
    m_rules.push_back(std::move(rule));
}

void RobotsRules::sortRules()
{
    std::stable_sort(m_rules.begin(), m_rules.end(), [](const Rule &a, const Rule &b) {
        if (a.writtenBytes != b.writtenBytes)
            return a.writtenBytes > b.writtenBytes;
        return a.allow && !b.allow;
    });
}

qsizetype RobotsRules::allowRuleCount() const
{
    return std::count_if(m_rules.begin(), m_rules.end(), [](const Rule &rule) { return rule.allow; });
}

bool RobotsRules::isAllowed(QStringView pathAndQuery) const
{
    QByteArray path = normalisedRobotsPath(pathAndQuery.toUtf8(), false);
    if (path.isEmpty())
        path = "/";
    const qsizetype query = path.indexOf('?');
    if (QByteArrayView(path).first(query < 0 ? path.size() : query) == "/robots.txt")
        return true;

    // Longest first, allow before disallow on a tie: the first match decides.
    for (const Rule &rule : m_rules) {
        if (wildcardMatches(rule.pattern, rule.anchored, path))
            return rule.allow;
    }
    return true;
}
