/*
 * Tests RobotsRules, the robots.txt reader. parse builds rules for one crawler token from raw
 * bytes, and isAllowed, source, ruleCount, allowRuleCount, wasCut and crawlDelayMs report what it
 * chose. The rows cover the example file below, longest-match precedence, wildcards and end
 * anchors, percent-encoding through normalisedRobotsPath, how groups are chosen and merged, quirks
 * of a file's form, and bad input such as oversize, binary or UTF-16 files. The helpers build
 * inputs that come out the same on every run: a star group, a file with its tail at an exact byte
 * offset, repeatable noise, and UTF-16 text with a byte order mark.
 */
#include "crawl/robotstxt.h"

#include <QTest>

// Lets RobotsRules::Source be a data column in choosesGroups_data.
Q_DECLARE_METATYPE(RobotsRules::Source)

namespace {

// RFC 9309 §5.1's example file.
const QByteArray rfcExample = "User-Agent: *\n"
                              "Disallow: *.gif$\n"
                              "Disallow: /example/\n"
                              "Allow: /publications/\n"
                              "\n"
                              "User-Agent: foobot\n"
                              "Disallow:/\n"
                              "Allow:/example/page.html\n"
                              "Allow:/example/allowed.gif\n"
                              "\n"
                              "User-Agent: barbot\n"
                              "User-Agent: bazbot\n"
                              "Disallow: /example/page.html\n"
                              "\n"
                              "User-Agent: quxbot\n"
                              "\n"
                              "EOF\n";

// Puts the given rules in a group for every crawler, so rows about matching need no agent line of
// their own.
QByteArray starGroup(const QByteArray &rules)
{
    return "User-agent: *\n" + rules;
}

// A file of at least size bytes: the head, comment lines, then the tail.
QByteArray paddedFile(const QByteArray &head, qsizetype size, const QByteArray &tail)
{
    QByteArray file = head;
    // Each filler line is exactly 100 bytes: two, then 97 c's, then a newline.
    const QByteArray comment = "# " + QByteArray(97, 'c') + '\n';
    // Whole filler lines are added while one more still fits below size, which leaves 1 to 100
    // bytes to go when the head is shorter than size.
    while (file.size() + comment.size() < size)
        file += comment;
    // A last line of # fills that gap to exactly size bytes, so the tail starts at byte offset
    // size; with the 31-byte head and a size of limit - 16, the 16-byte "Disallow: /edge\n" ends
    // exactly at the limit.
    file += QByteArray(size - file.size() - 1, '#') + '\n';
    return file + tail;
}

// The same bytes every run: a linear congruential generator.
QByteArray junk(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        // Each step advances the 32-bit state, wrapping on overflow, and the top byte becomes the
        // next output byte, so one seed always gives the same bytes.
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

QByteArray utf16(const QString &text, bool bigEndian)
{
    // A byte order mark in the chosen order comes first, then each UTF-16 unit goes out as two
    // bytes, high byte first for big endian and low byte first otherwise.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + low : QByteArray{&low, 1} + high;
    }
    return bytes;
}

} // namespace

class TestRobotsTxt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsCrawlDelay_data();
    void readsCrawlDelay();
    void decidesPaths_data();
    void decidesPaths();
    void choosesGroups_data();
    void choosesGroups();
    void normalisesPaths_data();
    void normalisesPaths();
    void survivesBadFiles_data();
    void survivesBadFiles();
    void allowsOrDisallowsAll_data();
    void allowsOrDisallowsAll();
};

// Each row gives a file, the product token asked for, a path, and whether isAllowed should let the
// path through.
void TestRobotsTxt::decidesPaths_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");

    const QString cartolle = QStringLiteral("Cartolle");

    // RFC 9309 §5.1: each crawler its own group, the rest the "*" group.
    QTest::newRow("5.1 foobot: allowed page") << rfcExample << "foobot" << "/example/page.html" << true;
    QTest::newRow("5.1 foobot: allowed gif") << rfcExample << "foobot" << "/example/allowed.gif" << true;
    QTest::newRow("5.1 foobot: anything else") << rfcExample << "foobot" << "/publications/" << false;
    QTest::newRow("5.1 foobot: root") << rfcExample << "foobot" << "/" << false;
    QTest::newRow("5.1 barbot: the page") << rfcExample << "barbot" << "/example/page.html" << false;
    QTest::newRow("5.1 bazbot: the page") << rfcExample << "bazbot" << "/example/page.html" << false;
    QTest::newRow("5.1 barbot: a gif") << rfcExample << "barbot" << "/a.gif" << true;
    QTest::newRow("5.1 barbot: elsewhere in /example/") << rfcExample << "barbot" << "/example/x" << true;
    // A group that names the crawler but holds no rule still takes the place of *, and then
    // everything is allowed.
    QTest::newRow("5.1 quxbot: empty group allows all") << rfcExample << "quxbot" << "/example/x.gif" << true;
    // Cartolle appears nowhere in the example, so the * group decides: *.gif$ blocks /a/b.gif but
    // not /a/b.gif?x, because the anchor needs the path to end there, and /example/ is blocked
    // while /example is not.
    QTest::newRow("5.1 us: * group gif") << rfcExample << cartolle << "/a/b.gif" << false;
    QTest::newRow("5.1 us: gif with a query") << rfcExample << cartolle << "/a/b.gif?x" << true;
    QTest::newRow("5.1 us: /example/") << rfcExample << cartolle << "/example/" << false;
    QTest::newRow("5.1 us: /example") << rfcExample << cartolle << "/example" << true;
    QTest::newRow("5.1 us: publications") << rfcExample << cartolle << "/publications/x" << true;
    // The token is matched without regard to letter case.
    QTest::newRow("5.1 agent in capitals") << rfcExample << "FOOBOT" << "/example/page.html" << true;

    // RFC 9309 §5.2: the longest match wins.
    const QByteArray longest = "User-Agent: foobot\n"
                               "Allow: /example/page/\n"
                               "Disallow: /example/page/disallowed.gif\n";
    // For disallowed.gif both rules match, and the disallow wins with 28 characters against 14;
    // for other.gif only the allow matches.
    QTest::newRow("5.2 longer disallow") << longest << "foobot" << "/example/page/disallowed.gif" << false;
    QTest::newRow("5.2 shorter allow") << longest << "foobot" << "/example/page/" << true;
    QTest::newRow("5.2 other page") << longest << "foobot" << "/example/page/other.gif" << true;

    // Allow against disallow.
    const QByteArray tie = starGroup("Disallow: /page\nAllow: /page\n");
    // When an allow and a disallow match at equal length, allow wins in either order.
    QTest::newRow("tie: allow wins") << tie << cartolle << "/page" << true;
    QTest::newRow("tie, allow second: allow wins") << starGroup("Allow: /page\nDisallow: /page\n") << cartolle
                                                   << "/page.html" << true;
    // Length is counted as written, wildcard included: /pa and /p* are both three characters, so
    // the tie goes to allow.
    QTest::newRow("tie of written length with a wildcard")
        << starGroup("Disallow: /pa\nAllow: /p*\n") << cartolle << "/pa" << true;
    QTest::newRow("longer disallow beats allow") << starGroup("Allow: /folder\nDisallow: /folder/\n")
                                                 << cartolle << "/folder/a" << false;
    QTest::newRow("longer allow beats disallow") << starGroup("Disallow: /folder/\nAllow: /folder/page\n")
                                                 << cartolle << "/folder/page.html" << true;
    // Again the written length counts, not the decoded one: /%61bc has six characters against five
    // for /abcd, so it wins even though it only covers /abc.
    QTest::newRow("written length decides, encoded longer")
        << starGroup("Allow: /%61bc\nDisallow: /abcd\n") << cartolle << "/abcd" << true;
    // A path no pattern matches is allowed, and matching keeps letter case.
    QTest::newRow("no match allows") << starGroup("Disallow: /private/\n") << cartolle << "/public/" << true;
    QTest::newRow("case matters in paths") << starGroup("Disallow: /fish\n") << cartolle << "/Fish.asp" << true;

    // "*" and "$".
    QTest::newRow("* then $") << starGroup("Disallow: /*.php$\n") << cartolle << "/a/index.php" << false;
    // * may match nothing, and a final $ means the path must end right there, query included, so
    // /index.php?x and /index.php5 escape the rule.
    QTest::newRow("* then $, nothing between") << starGroup("Disallow: /*.php$\n") << cartolle << "/.php" << false;
    QTest::newRow("$ with a query after") << starGroup("Disallow: /*.php$\n") << cartolle << "/index.php?x" << true;
    QTest::newRow("$ with more after") << starGroup("Disallow: /*.php$\n") << cartolle << "/index.php5" << true;
    // Without $ every pattern is a prefix, and a trailing * adds nothing.
    QTest::newRow("prefix") << starGroup("Disallow: /fish\n") << cartolle << "/fishheads/x" << false;
    QTest::newRow("trailing * is a prefix") << starGroup("Disallow: /fish*\n") << cartolle << "/fish" << false;
    QTest::newRow("slash then * matches all") << starGroup("Disallow: /*\n") << cartolle << "/any?thing" << false;
    // The literal runs between stars must appear in order.
    QTest::newRow("runs in order") << starGroup("Disallow: /a*b*c\n") << cartolle << "/axxbyyc" << false;
    QTest::newRow("runs out of order") << starGroup("Disallow: /a*b*c\n") << cartolle << "/acb" << true;
    // Pieces may not overlap: in /aba the head /ab leaves only a for the anchored ba.
    QTest::newRow("anchored run must not overlap the head")
        << starGroup("Disallow: /ab*ba$\n") << cartolle << "/aba" << true;
    // With an anchor the last run must sit at the very end: the first yz after x is not at the end
    // of /x-yz-yz, but the second one is, so the rule matches.
    QTest::newRow("anchored, leftmost not enough") << starGroup("Disallow: /*x*yz$\n") << cartolle
                                                   << "/x-yz-yz" << false;
    // Allow: /$ matches only the root, where it also outweighs Disallow: /, so every other path
    // stays blocked.
    QTest::newRow("only the root") << starGroup("Disallow: /\nAllow: /$\n") << cartolle << "/" << true;
    QTest::newRow("only the root, a page") << starGroup("Disallow: /\nAllow: /$\n") << cartolle << "/page" << false;
    // A pattern may begin with * instead of /.
    QTest::newRow("pattern beginning with *") << starGroup("Disallow: *.gif\n") << cartolle << "/x.gif" << false;
    // Only a final $ anchors; one in the middle is a plain character.
    QTest::newRow("$ inside is a character") << starGroup("Disallow: /a$b\n") << cartolle << "/a$b" << false;
    QTest::newRow("$ inside, not an anchor") << starGroup("Disallow: /a$b\n") << cartolle << "/a" << true;
    // An encoded * or $ in a pattern stands for the character itself, not a wildcard or an anchor,
    // while a raw final $ stays an anchor, so the anchored /path/foo- does not match /path/foo-$.
    QTest::newRow("%2A matches a raw *") << starGroup("Disallow: /path/file-with-a-%2A.html\n") << cartolle
                                         << "/path/file-with-a-*.html" << false;
    QTest::newRow("%24 matches a raw $") << starGroup("Disallow: /path/foo-%24\n") << cartolle
                                         << "/path/foo-$" << false;
    QTest::newRow("anchor does not match a raw $") << starGroup("Disallow: /path/foo-$\n") << cartolle
                                                   << "/path/foo-$" << true;

    // Percent-encoding, RFC 9309 §2.2.2.
    const QByteArray query = starGroup("Disallow: /foo/bar?baz=https://foo.bar\n");
    // Path and pattern compare as normalisesPaths shows, so hex case, raw against encoded UTF-8,
    // encoded unreserved characters and encoded :, / and ? in a query make no difference.
    QTest::newRow("query raw, path raw") << query << cartolle << "/foo/bar?baz=https://foo.bar" << false;
    QTest::newRow("query raw, path encoded") << query << cartolle << "/foo/bar?baz=https%3A%2F%2Ffoo.bar" << false;
    QTest::newRow("query raw, path in lower case hex") << query << cartolle << "/foo/bar?baz=https%3a%2f%2ffoo.bar"
                                                       << false;
    QTest::newRow("query encoded, path raw") << starGroup("Disallow: /foo/bar?baz=https%3A%2F%2Ffoo.bar\n")
                                             << cartolle << "/foo/bar?baz=https://foo.bar" << false;
    // A real difference in the query still counts: http is not https.
    QTest::newRow("query, another address") << query << cartolle << "/foo/bar?baz=http://foo.bar" << true;
    const QByteArray tsu = starGroup("Disallow: /foo/bar/\xE3\x83\x84\n");
    QTest::newRow("raw UTF-8 pattern, encoded path") << tsu << cartolle << "/foo/bar/%E3%83%84" << false;
    QTest::newRow("raw UTF-8 pattern, raw path") << tsu << cartolle << QStringLiteral("/foo/bar/\u30C4") << false;
    QTest::newRow("raw UTF-8 pattern, lower case hex") << tsu << cartolle << "/foo/bar/%e3%83%84" << false;
    QTest::newRow("raw UTF-8 pattern, other character") << tsu << cartolle << QStringLiteral("/foo/bar/\u30C5")
                                                        << true;
    QTest::newRow("encoded pattern, raw path") << starGroup("Disallow: /foo/bar/%E3%83%84\n") << cartolle
                                               << QStringLiteral("/foo/bar/\u30C4") << false;
    QTest::newRow("unreserved encoded in the path") << starGroup("Disallow: /foo/bar/baz\n") << cartolle
                                                    << "/foo/bar/%62%61%7A" << false;
    QTest::newRow("unreserved encoded in the pattern") << starGroup("Disallow: /foo/bar/%62%61%7A\n") << cartolle
                                                       << "/foo/bar/baz" << false;
    // In the path part %2F keeps its escape, so it never equals a real slash, though %2f and %2F
    // are the same.
    QTest::newRow("%2F in the path is not /") << starGroup("Disallow: /a/b\n") << cartolle << "/a%2Fb" << true;
    QTest::newRow("%2F in the pattern is not /") << starGroup("Disallow: /a%2Fb\n") << cartolle << "/a/b" << true;
    QTest::newRow("%2f and %2F are one") << starGroup("Disallow: /a%2fb\n") << cartolle << "/a%2Fb" << false;
    // A raw space in a pattern matches an encoded one.
    QTest::newRow("space encoded or not") << starGroup("Disallow: /a b\n") << cartolle << "/a%20b" << false;

    // Groups.
    QTest::newRow("agent in capitals") << QByteArray("User-agent: CARTOLLE\nDisallow: /x\n") << cartolle << "/x"
                                       << false;
    // An agent line with a version after a slash still names the crawler, but a longer name such
    // as CartolleBot names another crawler, and then the * group applies.
    QTest::newRow("agent with a version") << QByteArray("User-agent: cartolle/2.1\nDisallow: /x\n") << cartolle
                                          << "/x" << false;
    QTest::newRow("a longer agent is another")
        << QByteArray("User-agent: CartolleBot\nDisallow: /x\nUser-agent: *\nDisallow: /y\n") << cartolle << "/x"
        << true;
    QTest::newRow("a longer agent falls back to *")
        << QByteArray("User-agent: CartolleBot\nDisallow: /x\nUser-agent: *\nDisallow: /y\n") << cartolle << "/y"
        << false;
    // Every group that names the crawler is merged, here /a and /c, and the * group is then
    // ignored.
    const QByteArray merged = "User-agent: cartolle\nDisallow: /a\n\n"
                              "User-agent: *\nDisallow: /b\n\n"
                              "User-agent: Cartolle\nDisallow: /c\n";
    QTest::newRow("merged groups, first") << merged << cartolle << "/a" << false;
    QTest::newRow("merged groups, second") << merged << cartolle << "/c" << false;
    QTest::newRow("merged groups, * unused") << merged << cartolle << "/b" << true;
    // The crawler's own group with no rule beats a * group that blocks everything.
    QTest::newRow("own empty group over *")
        << QByteArray("User-agent: *\nDisallow: /\n\nUser-agent: cartolle\n") << cartolle << "/x" << true;
    QTest::newRow("one of several agents")
        << QByteArray("User-agent: other\nUser-agent: cartolle\nDisallow: /x\n") << cartolle << "/x" << false;
    // An agent line after rules begins a new group, so /b belongs to other alone.
    QTest::newRow("agent after rules starts a group")
        << QByteArray("User-agent: cartolle\nDisallow: /a\nUser-agent: other\nDisallow: /b\n") << cartolle << "/b"
        << true;
    // Sitemap and Crawl-delay lines neither end a group nor split one: in the first row both
    // agents share Disallow: /x, and in the second /b still belongs to the group.
    QTest::newRow("sitemap between agents")
        << QByteArray("User-agent: other\nSitemap: http://h/s.xml\nUser-agent: cartolle\nDisallow: /x\n")
        << cartolle << "/x" << false;
    QTest::newRow("sitemap and crawl-delay inside a group")
        << QByteArray("User-agent: cartolle\nDisallow: /a\nSitemap: http://h/s.xml\nCrawl-delay: 5\nDisallow: /b\n")
        << cartolle << "/b" << false;
    // Rules before the first agent line, or in a file with none, belong to no group and are
    // ignored.
    QTest::newRow("rule before any agent")
        << QByteArray("Disallow: /x\nUser-agent: *\nDisallow: /y\n") << cartolle << "/x" << true;
    QTest::newRow("no groups") << QByteArray("Disallow: /\n") << cartolle << "/x" << true;
    QTest::newRow("empty file") << QByteArray() << cartolle << "/x" << true;
    // An empty Disallow is no rule, and it does not stop the later rules of its group.
    QTest::newRow("empty disallow") << starGroup("Disallow:\n") << cartolle << "/x" << true;
    QTest::newRow("empty disallow then a rule") << starGroup("Disallow: \nDisallow: /x\n") << cartolle << "/x"
                                                << false;
    // Rules are chosen for the token asked for, so another crawler gets none of this group.
    QTest::newRow("other token asked for") << QByteArray("User-agent: cartolle\nDisallow: /x\n") << "other"
                                           << "/x" << true;

    // The file's form.
    const QByteArray commented = "User-agent: * # everyone\n"
                                 "Disallow: /x # private\n"
                                 "# Disallow: /y\n"
                                 "Disallow: /a#b\n";
    // # starts a comment anywhere on a line, even inside a pattern, so Disallow: /a#b is read as
    // /a.
    QTest::newRow("comment after a rule") << commented << cartolle << "/x" << false;
    QTest::newRow("commented-out rule") << commented << cartolle << "/y" << true;
    QTest::newRow("# ends a pattern") << commented << cartolle << "/a" << false;
    // Keys ignore letter case, blanks around keys and values are trimmed, and a leading UTF-8 byte
    // order mark is skipped.
    QTest::newRow("keys in capitals, blanks around")
        << QByteArray("  USER-AGENT  :  *  \n\tDISALLOW\t:\t/x\t\n") << cartolle << "/x" << false;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFUser-agent: *\nDisallow: /x\n") << cartolle << "/x"
                                     << false;
    // CR alone, CR LF and LF all end lines, and the last line needs no end.
    QTest::newRow("CR line ends") << QByteArray("User-agent: *\rDisallow: /x\rAllow: /x/y\r") << cartolle << "/x"
                                  << false;
    QTest::newRow("CR line ends, second rule") << QByteArray("User-agent: *\rDisallow: /x\rAllow: /x/y\r")
                                               << cartolle << "/x/y" << true;
    QTest::newRow("CR LF line ends") << QByteArray("User-agent: *\r\nDisallow: /x\r\n") << cartolle << "/x" << false;
    QTest::newRow("no line end at the end") << QByteArray("User-agent: *\nDisallow: /x") << cartolle << "/x"
                                            << false;
    // A line without a colon is skipped, and a pattern that starts with neither / nor * does not
    // count.
    QTest::newRow("no colon") << starGroup("Disallow /x\n") << cartolle << "/x" << true;
    QTest::newRow("pattern without a leading /") << starGroup("Disallow: x\n") << cartolle << "/x" << true;

    // The path as given.
    QTest::newRow("robots.txt always allowed") << starGroup("Disallow: /\n") << cartolle << "/robots.txt" << true;
    QTest::newRow("robots.txt with a query") << starGroup("Disallow: /\n") << cartolle << "/robots.txt?x=1" << true;
    QTest::newRow("robots.txt encoded") << starGroup("Disallow: /\n") << cartolle << "/robots%2Etxt" << true;
    QTest::newRow("below robots.txt") << starGroup("Disallow: /\n") << cartolle << "/robots.txt/x" << false;
    // An empty path is read as the root, and a fragment is cut off before matching.
    QTest::newRow("empty path is the root") << starGroup("Disallow: /$\n") << cartolle << "" << false;
    QTest::newRow("fragment left out") << starGroup("Disallow: /a$\n") << cartolle << "/a#top" << false;
}

void TestRobotsTxt::decidesPaths()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, agent);
    QFETCH(QString, path);
    QFETCH(bool, allowed);

    const RobotsRules rules = RobotsRules::parse(file, agent);
    QCOMPARE(rules.isAllowed(path), allowed);
    // Asking twice changes nothing.
    QCOMPARE(rules.isAllowed(path), allowed);
}

// Each row checks which group parse chose, how many rules it holds and how many of them allow:
// foobot's group has Disallow:/ and two Allow lines, so 3 and 2, and the * group the crawler falls
// back to has two Disallow lines and one Allow, so 3 and 1.
void TestRobotsTxt::choosesGroups_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<RobotsRules::Source>("source");
    QTest::addColumn<int>("rules");
    QTest::addColumn<int>("allowRules");

    using Source = RobotsRules::Source;
    QTest::newRow("5.1 foobot") << rfcExample << "foobot" << Source::ProductGroup << 3 << 2;
    QTest::newRow("5.1 barbot") << rfcExample << "barbot" << Source::ProductGroup << 1 << 0;
    QTest::newRow("5.1 quxbot") << rfcExample << "quxbot" << Source::ProductGroup << 0 << 0;
    QTest::newRow("5.1 us") << rfcExample << "Cartolle" << Source::StarGroup << 3 << 1;
    // A version after a slash in the token asked for is left out too, so foobot/1.0 gets foobot's
    // group.
    QTest::newRow("5.1 with a version") << rfcExample << "foobot/1.0" << Source::ProductGroup << 3 << 2;
    QTest::newRow("empty file") << QByteArray() << "Cartolle" << Source::NoGroup << 0 << 0;
    QTest::newRow("only others") << QByteArray("User-agent: other\nDisallow: /\n") << "Cartolle" << Source::NoGroup
                                 << 0 << 0;
    // An empty agent value names nobody, even when the token asked for is empty as well.
    QTest::newRow("empty agent value") << QByteArray("User-agent:\nDisallow: /\n") << "Cartolle" << Source::NoGroup
                                       << 0 << 0;
    QTest::newRow("empty token asked for") << QByteArray("User-agent:\nDisallow: /\n") << "" << Source::NoGroup
                                           << 0 << 0;
    // A group that names the crawler as well as * counts as the crawler's own.
    QTest::newRow("* and us in one group") << QByteArray("User-agent: *\nUser-agent: cartolle\nDisallow: /\n")
                                           << "Cartolle" << Source::ProductGroup << 1 << 0;
    QTest::newRow("empty values are no rules") << starGroup("Disallow:\nAllow:\n") << "Cartolle" << Source::StarGroup
                                               << 0 << 0;
    // The empty * group after the stray rules is still chosen as the star group, with none of
    // those rules.
    QTest::newRow("rules before any agent") << QByteArray("Allow: /a\nDisallow: /b\nUser-agent: *\n") << "Cartolle"
                                            << Source::StarGroup << 0 << 0;
    // The agent line for b ends a's first group and the one for A begins another; a and A merge,
    // giving /1 and /3, one of which allows.
    QTest::newRow("merged groups") << QByteArray("User-agent: a\nDisallow: /1\nUser-agent: b\nDisallow: /2\n"
                                                 "User-agent: A\nAllow: /3\n")
                                   << "a" << Source::ProductGroup << 2 << 1;
}

void TestRobotsTxt::choosesGroups()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, agent);
    QFETCH(RobotsRules::Source, source);
    QFETCH(int, rules);
    QFETCH(int, allowRules);

    const RobotsRules parsed = RobotsRules::parse(file, agent);
    QCOMPARE(parsed.source(), source);
    QCOMPARE(parsed.ruleCount(), rules);
    QCOMPARE(parsed.allowRuleCount(), allowRules);
    // No file here comes near the size limit, so none is cut.
    QVERIFY(!parsed.wasCut());
}

// normalisedRobotsPath turns a path, or a pattern when isPattern is set, into one form. Escapes of
// unreserved characters are decoded and other hex is upper-cased, while bytes outside plain ASCII,
// controls, space, quotes and angle brackets are escaped. A % without two hex digits becomes %25,
// so /100% gives /100%25.
void TestRobotsTxt::normalisesPaths_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("isPattern");
    QTest::addColumn<QByteArray>("normalised");

    QTest::newRow("plain") << QByteArray("/a/b?c=d&e") << false << QByteArray("/a/b?c=d&e");
    QTest::newRow("unreserved decoded") << QByteArray("/%62%61%7a%2D%2e%5F%7E%41%30") << false
                                        << QByteArray("/baz-._~A0");
    QTest::newRow("hex made upper case") << QByteArray("/%e3%83%84") << false << QByteArray("/%E3%83%84");
    QTest::newRow("UTF-8 encoded") << QByteArray("/\xE3\x83\x84") << false << QByteArray("/%E3%83%84");
    QTest::newRow("byte not UTF-8") << QByteArray("/\xFF") << false << QByteArray("/%FF");
    // In the path part %2F and %3F keep their escape, since decoding them would make them
    // separators, while in the query :, /, ? and @ are decoded and other escapes such as %26 and
    // %3D stay.
    QTest::newRow("%2F kept in the path") << QByteArray("/a%2fb") << false << QByteArray("/a%2Fb");
    QTest::newRow("%3F kept in the path") << QByteArray("/a%3Fb") << false << QByteArray("/a%3Fb");
    QTest::newRow("query delimiters decoded") << QByteArray("/a?u=https%3a%2F%2Fh%3F%40") << false
                                              << QByteArray("/a?u=https://h?@");
    QTest::newRow("other query escapes kept") << QByteArray("/a?x=%26%3D") << false << QByteArray("/a?x=%26%3D");
    QTest::newRow("lone percent") << QByteArray("/100%") << false << QByteArray("/100%25");
    QTest::newRow("percent, no hex") << QByteArray("/%zz") << false << QByteArray("/%25zz");
    QTest::newRow("percent, one hex") << QByteArray("/%4") << false << QByteArray("/%254");
    QTest::newRow("space and quotes") << QByteArray("/a b\"<>") << false << QByteArray("/a%20b%22%3C%3E");
    QTest::newRow("control") << QByteArray("/a\tb\x7F") << false << QByteArray("/a%09b%7F");
    // A path has no wildcards, so its * and $ are escaped; a pattern keeps * and escapes $, and a
    // path's fragment is dropped.
    QTest::newRow("path: * and $") << QByteArray("/a*b$") << false << QByteArray("/a%2Ab%24");
    QTest::newRow("pattern: * kept, $ a character") << QByteArray("/a*b$") << true << QByteArray("/a*b%24");
    QTest::newRow("path: fragment left out") << QByteArray("/a?b#c") << false << QByteArray("/a?b");
    QTest::newRow("sub-delimiters kept") << QByteArray("/!&'()+,;=:@[]") << false << QByteArray("/!&'()+,;=:@[]");
}

void TestRobotsTxt::normalisesPaths()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, isPattern);
    QFETCH(QByteArray, normalised);

    QCOMPARE(normalisedRobotsPath(given, isPattern), normalised);
    // Normalising twice is normalising once.
    QCOMPARE(normalisedRobotsPath(normalised, isPattern), normalised);
}

// Each row parses with the default token and checks the rule count, whether the file was cut at
// maxFileBytes, and one path.
void TestRobotsTxt::survivesBadFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("rules");
    QTest::addColumn<bool>("cut");

    // The head is 31 bytes, a 14-byte agent line and a 17-byte rule, which paddedFile needs to
    // place the tail at an exact offset.
    const qsizetype limit = RobotsRules::maxFileBytes;
    const QByteArray head = "User-agent: *\nDisallow: /early\n";
    // With a size of limit + 10 the tail starts past the cut, so only /early counts.
    QTest::newRow("past 500 KiB: early rule seen")
        << paddedFile(head, limit + 10, "Disallow: /late\n") << "/early" << false << 1 << true;
    QTest::newRow("past 500 KiB: late rule unseen")
        << paddedFile(head, limit + 10, "Disallow: /late\n") << "/late" << true << 1 << true;
    // The 16-byte /edge rule ends exactly at the limit and is kept; the rule after it lies past
    // the cut.
    QTest::newRow("rule ending at the cut seen")
        << paddedFile(head, limit - 16, "Disallow: /edge\n") + "Disallow: /late\n" << "/edge" << false << 2 << true;
    // The cut leaves "Disallow: /hal", which would disallow "/half".
    QTest::newRow("rule the cut runs through unseen")
        << paddedFile(head, limit - 14, "Disallow: /half\n") << "/half" << true << 1 << true;
    // A file of exactly the limit is not cut.
    QTest::newRow("exactly 500 KiB, all seen")
        << paddedFile(head, limit - 16, "Disallow: /edge\n") << "/edge" << false << 2 << false;

    // A 14-byte agent line, then 13-byte rules until the size reaches or passes the limit; only
    // rules wholly inside the limit count, (limit - 14) / 13 of them.
    QByteArray manyRules = "User-agent: *\n";
    while (manyRules.size() < limit)
        manyRules += "Disallow: /a\n";
    QTest::newRow("500 KiB of rules") << manyRules << "/a" << false << int((limit - 14) / 13) << true;

    // Random bytes give no rule, and a group on its own lines after them is still read.
    QTest::newRow("binary junk") << junk(200000, 1) << "/" << true << 0 << false;
    QTest::newRow("binary junk, then a group")
        << junk(200000, 2) + "\nUser-agent: *\nDisallow: /x\n" << "/x" << false << 1 << false;
    // The rule with a NUL still counts, yet /a stays allowed, so the NUL does not end the pattern
    // at /a.
    QTest::newRow("NUL bytes inside a rule")
        << QByteArray("User-agent: *\nDisallow: /a") + '\0' + "b\n" << "/a" << true << 1 << false;

    const QString text = QStringLiteral("User-agent: *\nDisallow: /\n");
    // A UTF-16 file, with either byte order mark, is not decoded and gives no rule.
    QTest::newRow("UTF-16 little end first: not read") << utf16(text, false) << "/x" << true << 0 << false;
    QTest::newRow("UTF-16 big end first: not read") << utf16(text, true) << "/x" << true << 0 << false;

    // A pattern longer than maxPatternBytes is dropped, while one of exactly maxPatternBytes, the
    // slash and maxPatternBytes - 1 a's, is kept.
    const QByteArray longPath = '/' + QByteArray(9999, 'a');
    QTest::newRow("10,000-byte pattern dropped")
        << starGroup("Disallow: " + longPath + '\n') << QString::fromLatin1(longPath) << true << 0 << false;
    const QByteArray longestKept = '/' + QByteArray(RobotsRules::maxPatternBytes - 1, 'a');
    QTest::newRow("8 KiB pattern kept") << starGroup("Disallow: " + longestKept + '\n')
                                        << QString::fromLatin1(longestKept) << false << 1 << false;
    // An overlong agent value, comment or colonless line does not stop the rules that follow it.
    QTest::newRow("10,000-byte agent")
        << "User-agent: " + QByteArray(10000, 'x') + "\nDisallow: /x\n" << "/x" << true << 0 << false;
    QTest::newRow("10,000-byte comment, then rules")
        << '#' + QByteArray(10000, '#') + '\n' + starGroup("Disallow: /x\n") << "/x" << false << 1 << false;
    QTest::newRow("10,000-byte line without a colon")
        << starGroup(QByteArray(10000, 'd') + "\nDisallow: /x\n") << "/x" << false << 1 << false;

    // Patterns heavy with stars, run against a path of 100,000 a's, must still give the right
    // answer both when they match and when they don't.
    const QByteArray stars = QByteArray(1000, '*');
    const QString longA = QLatin1Char('/') + QString(100000, QLatin1Char('a'));
    QTest::newRow("1,000 stars, no match")
        << starGroup("Disallow: /" + stars + "x\n") << longA << true << 1 << false;
    QTest::newRow("1,000 stars, match at the end")
        << starGroup("Disallow: /" + stars + "x\n") << longA + QLatin1Char('x') << false << 1 << false;
    QTest::newRow("1,000 stars anchored, no match")
        << starGroup("Disallow: /" + stars + "b$\n") << longA << true << 1 << false;
    // A slash and then 1,000 *a runs: the pattern needs 1,000 a's, so 999 is one too few, and with
    // *b after it a final b is needed as well.
    QByteArray starRuns = "/";
    for (int i = 0; i < 1000; ++i)
        starRuns += "*a";
    QTest::newRow("1,000 runs, no final b")
        << starGroup("Disallow: " + starRuns + "*b\n") << longA << true << 1 << false;
    QTest::newRow("1,000 runs, final b")
        << starGroup("Disallow: " + starRuns + "*b\n") << longA + QLatin1Char('b') << false << 1 << false;
    QTest::newRow("1,000 runs, too few a")
        << starGroup("Disallow: " + starRuns + "\n") << QLatin1Char('/') + QString(999, QLatin1Char('a')) << true << 1
        << false;
}

void TestRobotsTxt::survivesBadFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QFETCH(int, rules);
    QFETCH(bool, cut);

    // Parse with no token picks the crawler's own group, as the own group row of readsCrawlDelay
    // shows.
    const RobotsRules parsed = RobotsRules::parse(file);
    QCOMPARE(parsed.ruleCount(), rules);
    QCOMPARE(parsed.wasCut(), cut);
    QCOMPARE(parsed.isAllowed(path), allowed);
    QVERIFY(parsed.isAllowed(u"/robots.txt"));
}

// allowAll has no rules and no group, while disallowAll is one disallow rule that blocks every
// path, the empty one too, except /robots.txt.
void TestRobotsTxt::allowsOrDisallowsAll_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("disallowAllAllows");

    QTest::newRow("root") << "/" << false;
    QTest::newRow("page") << "/a/b.html?x=1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("robots.txt") << "/robots.txt" << true;
}

void TestRobotsTxt::allowsOrDisallowsAll()
{
    QFETCH(QString, path);
    QFETCH(bool, disallowAllAllows);

    const RobotsRules all = RobotsRules::allowAll();
    QVERIFY(all.isAllowed(path));
    QCOMPARE(all.ruleCount(), 0);
    QCOMPARE(all.source(), RobotsRules::Source::NoGroup);

    const RobotsRules none = RobotsRules::disallowAll();
    QCOMPARE(none.isAllowed(path), disallowAllAllows);
    QCOMPARE(none.ruleCount(), 1);
    QCOMPARE(none.allowRuleCount(), 0);
}

// Crawl-delay is read in seconds, fractions allowed, and returned in milliseconds, so 0.5 gives
// 500. The crawler's own group wins over *, and values are capped at 60,000 ms. Another crawler's
// value, one before any group, and soon, -5 or inf all give 0.
void TestRobotsTxt::readsCrawlDelay_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("delayMs");

    QTest::newRow("none") << QByteArray("User-agent: *\nDisallow: /x\n") << qint64(0);
    QTest::newRow("star group") << QByteArray("User-agent: *\nCrawl-delay: 2\n") << qint64(2000);
    QTest::newRow("fraction, any case") << QByteArray("user-agent: *\ncrawl-DELAY: 0.5\n") << qint64(500);
    QTest::newRow("own group wins over star")
        << QByteArray("User-agent: *\nCrawl-delay: 10\n\nUser-agent: Cartolle\nCrawl-delay: 1\n") << qint64(1000);
    QTest::newRow("another crawler's") << QByteArray("User-agent: otherbot\nCrawl-delay: 30\n") << qint64(0);
    QTest::newRow("capped at a minute") << QByteArray("User-agent: *\nCrawl-delay: 86400\n") << qint64(60000);
    QTest::newRow("not a number") << QByteArray("User-agent: *\nCrawl-delay: soon\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("User-agent: *\nCrawl-delay: -5\n") << qint64(0);
    QTest::newRow("infinite") << QByteArray("User-agent: *\nCrawl-delay: inf\n") << qint64(0);
    QTest::newRow("before any group") << QByteArray("Crawl-delay: 5\nUser-agent: *\nDisallow: /a\n") << qint64(0);
}

void TestRobotsTxt::readsCrawlDelay()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, delayMs);
    const RobotsRules rules = RobotsRules::parse(file);
    QCOMPARE(rules.crawlDelayMs(), delayMs);
    // It is no rule: what may be fetched does not change.
    QVERIFY(rules.isAllowed(u"/b"));
}

QTEST_MAIN(TestRobotsTxt)
#include "tst_robotstxt.moc"
