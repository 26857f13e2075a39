// A robots.txt file of any bytes, and paths taken from it: reading it twice
// gives the same rules and decisions, "/robots.txt" is always allowed,
// allowAll and disallowAll do what they say, normalising twice is
// normalising once, and the matcher agrees with a plain table of
// "pattern prefix matches path prefix" on a one-rule file made of the
// input's first two lines.

#include "fuzzinput.h"

#include "crawl/robotstxt.h"

#include <QList>

#include <utility>
#include <vector>

namespace {

// The first lines of the input, each without its line end.
QList<QByteArrayView> firstLines(QByteArrayView bytes, qsizetype count)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start <= bytes.size() && lines.size() < count) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        lines.append(bytes.sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isPrintableAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

// Whether pattern (with '*' any run, nothing else special) matches all of
// path, or a prefix of it when not anchored: the textbook table, row by row.
bool tableMatches(QByteArrayView pattern, bool anchored, QByteArrayView path)
{
    std::vector<char> row(path.size() + 1, 0);
    row[0] = 1;
    for (char p : pattern) {
        std::vector<char> next(path.size() + 1, 0);
        next[0] = p == '*' && row[0];
        for (qsizetype j = 1; j <= path.size(); ++j)
            next[j] = p == '*' ? (row[j] || next[j - 1]) : (row[j - 1] && p == path[j - 1]);
        row.swap(next);
    }
    if (anchored)
        return row[path.size()];
    for (char matched : row) {
        if (matched)
            return true;
    }
    return false;
}

QByteArrayView blanksTrimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

void checkNormalising(QByteArrayView bytes)
{
    for (bool isPattern : {false, true}) {
        const QByteArray once = normalisedRobotsPath(bytes, isPattern);
        FUZZ_CHECK(isPrintableAscii(once));
        FUZZ_CHECK(normalisedRobotsPath(once, isPattern) == once);
    }
}

// One rule made of the first line, one path of the second.
void checkOneRule(QByteArrayView patternLine, QByteArrayView pathLine)
{
    QByteArray written = patternLine.toByteArray();
    written.replace('#', QByteArray());
    const QByteArrayView pattern = blanksTrimmed(written);
    const QString path = QString::fromUtf8(pathLine);
    if (pattern.size() > 256 || path.size() > 256)
        return;

    for (const bool allow : {false, true}) {
        const QByteArray file = QByteArray("User-agent: *\n") + (allow ? "Allow: " : "Disallow: ")
            + pattern.toByteArray() + '\n';
        const RobotsRules rules = RobotsRules::parse(file);
        const bool valid = !pattern.isEmpty() && (pattern.front() == '/' || pattern.front() == '*');
        FUZZ_CHECK(rules.ruleCount() == (valid ? 1 : 0));
        FUZZ_CHECK(rules.allowRuleCount() == (valid && allow ? 1 : 0));
        if (!valid || allow) {
            FUZZ_CHECK(rules.isAllowed(path));
            continue;
        }

        const bool anchored = pattern.endsWith('$');
        const QByteArray normalisedPattern =
            normalisedRobotsPath(anchored ? pattern.chopped(1) : pattern, true);
        QByteArray normalisedPath = normalisedRobotsPath(path.toUtf8(), false);
        if (normalisedPath.isEmpty())
            normalisedPath = "/";
        const bool robotsFile = normalisedPath == "/robots.txt" || normalisedPath.startsWith("/robots.txt?");
        FUZZ_CHECK(rules.isAllowed(path) == (robotsFile || !tableMatches(normalisedPattern, anchored, normalisedPath)));
    }
}

void checkFile(QByteArrayView bytes)
{
    const RobotsRules rules = RobotsRules::parse(bytes);
    const RobotsRules again = RobotsRules::parse(bytes);
    const RobotsRules other = RobotsRules::parse(bytes, u"foobot");
    FUZZ_CHECK(rules.ruleCount() == again.ruleCount());
    FUZZ_CHECK(rules.source() == again.source());
    FUZZ_CHECK(rules.ruleCount() <= RobotsRules::maxRules);
    FUZZ_CHECK(rules.allowRuleCount() <= rules.ruleCount());
    FUZZ_CHECK(rules.wasCut() == (bytes.size() > RobotsRules::maxFileBytes));
    if (rules.source() == RobotsRules::Source::NoGroup)
        FUZZ_CHECK(rules.ruleCount() == 0);

    const RobotsRules all = RobotsRules::allowAll();
    const RobotsRules none = RobotsRules::disallowAll();

    QList<QString> paths{QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral("/a/b.gif"),
                         QStringLiteral("/x?y=https://z"), QString()};
    const QList<QByteArrayView> lines = firstLines(bytes, 8);
    for (QByteArrayView line : lines) {
        checkNormalising(line);
        const qsizetype colon = line.indexOf(':');
        paths.append(QString::fromUtf8(line));
        paths.append(QString::fromUtf8(blanksTrimmed(line.sliced(colon + 1))));
    }

    for (const QString &path : std::as_const(paths)) {
        const bool allowed = rules.isAllowed(path);
        FUZZ_CHECK(again.isAllowed(path) == allowed);
        FUZZ_CHECK(rules.isAllowed(QString::fromLatin1(normalisedRobotsPath(path.toUtf8(), false))) == allowed);
        if (rules.source() == RobotsRules::Source::NoGroup)
            FUZZ_CHECK(allowed);
        (void)other.isAllowed(path);

        const QString below = QStringLiteral("/x") + path;
        FUZZ_CHECK(all.isAllowed(path));
        FUZZ_CHECK(!none.isAllowed(below));
    }
    for (const RobotsRules *parsed : {&rules, &other, &none}) {
        FUZZ_CHECK(parsed->isAllowed(u"/robots.txt"));
        FUZZ_CHECK(parsed->isAllowed(u"/robots.txt?x=1"));
    }

    if (lines.size() >= 2)
        checkOneRule(lines.at(0), lines.at(1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkFile(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
