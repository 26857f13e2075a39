#ifndef CARTOLLE_CRAWL_ROBOTSTXT_H
#define CARTOLLE_CRAWL_ROBOTSTXT_H

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <vector>

// What a site's robots.txt (RFC 9309) lets the program fetch, free of any
// network. The caller fetches the file and picks the rules when there is
// none to read: by RFC 9309 §2.3.1, allowAll() after a 4xx answer,
// disallowAll() after a 5xx answer or none at all.
class RobotsRules
{
public:
    // The groups the rules came from.
    enum class Source {
        NoGroup,     // no group named the program or "*": everything allowed
        StarGroup,   // the "*" groups
        ProductGroup // the groups naming the program
    };

    // Only the first 500 KiB of a file are read.
    static constexpr qsizetype maxFileBytes = 512000;
    // Bounds on memory whatever the file holds. A rule longer than 8 KiB as
    // written is dropped (no address the program requests comes near: a
    // sitemap address is at most 2,048 characters). The cut alone leaves at
    // most 64,000 rules, "allow:/" and a line end being 8 bytes; rules past
    // the first 100,000 are dropped should the cut ever grow.
    static constexpr qsizetype maxRules = 100000;
    static constexpr qsizetype maxPatternBytes = 8192;

    static RobotsRules allowAll();
    static RobotsRules disallowAll();

    // The rules of the groups whose user-agent names the product token
    // (compared case-blind, up to the first character that is not a letter,
    // "_" or "-"); when none does, those of the "*" groups; else none. Lines
    // end in LF, CR LF or CR; a UTF-8 byte order mark is skipped; a line the
    // 500 KiB cut runs through is left out. Only UTF-8 is read: a UTF-16 file
    // holds no line the parser knows, so it allows everything.
    static RobotsRules parse(QByteArrayView file, QStringView productToken = u"Cartolle");

    // Whether the path and query, as requested ("/a/b?x=1", percent-encoded
    // or not), may be fetched: the longest matching rule decides, allow on a
    // tie, and no match allows. "/robots.txt" is always allowed.
    bool isAllowed(QStringView pathAndQuery) const;

    Source source() const { return m_source; }
    qsizetype ruleCount() const { return qsizetype(m_rules.size()); }
    qsizetype allowRuleCount() const;
    // Whether the file ran past maxFileBytes and its end went unread.
    bool wasCut() const { return m_cut; }
    // The Crawl-delay of the groups the rules came from, in milliseconds (the
    // largest one given, at most maxCrawlDelayMs); 0 when none was given.
    qint64 crawlDelayMs() const { return m_crawlDelayMs; }
    static constexpr qint64 maxCrawlDelayMs = 60000;

private:
    struct Rule
    {
        QByteArray pattern; // normalised, without the final '$'
        qsizetype writtenBytes = 0;
        bool anchored = false; // the pattern ended in '$'
        bool allow = false;
    };

    void addRule(QByteArrayView written, bool allow);
    void sortRules();

    std::vector<Rule> m_rules; // longest first, allow before disallow
    Source m_source = Source::NoGroup;
    bool m_cut = false;
    qint64 m_crawlDelayMs = 0;
};

// The form a robots.txt pattern and a requested path are compared in, so
// that an address matches however it is encoded: %XX of an unreserved
// character decoded, every other %XX in upper case, a "%" that starts no %XX
// written "%25", and every byte RFC 3986 never lets stand raw (space,
// controls, '"', "<", the UTF-8 of non-ASCII characters ...) percent-encoded.
// In the query, where RFC 3986 lets them stand raw, "%3A", "%2F", "%3F" and
// "%40" read as ":", "/", "?" and "@"; before it "%2F" is not "/". A path is
// cut at "#", and a raw "*" or "$" in it is written "%2A" or "%24", which a
// pattern must use to match one. In a pattern "*" stays the wildcard and "$"
// is written "%24" (the caller takes a final "$" off first).
QByteArray normalisedRobotsPath(QByteArrayView bytes, bool isPattern);

#endif
