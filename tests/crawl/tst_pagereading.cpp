// What a fetched page comes to: noindex, nofollow, canonical and
// Last-Modified, read from the answer's header and the page's head.

#include "crawl/linkextractor.h"

#include <QTest>

namespace {

const QString site = QStringLiteral("site.example");
const QString pageAddress = QStringLiteral("http://site.example/docs/page.html");
// A fixed clock handed to readPage, so that the Last-Modified rows do not depend on the day the
// test runs: 30 Nov 2026 is before it and 30 Nov 2034 is years after it.
const QDateTime now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Builds a raw 200 response with its status line, Content-Type, the given header lines, one blank
// line, and then a page from head and body. Each header line passed in must end with its own CRLF,
// because only the blank line's CRLF is added here.
QString answer(const QString &headers, const QString &head, const QString &body = QStringLiteral(
                                                                  "<a href=\"next.html\">next</a>"))
{
    return QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n") + headers + QStringLiteral("\r\n<html><head>")
        + head + QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>");
}

} // namespace

// Needed so that the enum can be a QTest column through addColumn and QFETCH.
Q_DECLARE_METATYPE(PageOutcome::Kind)

class TestPageReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDirectives_data();
    void readsDirectives();
    void judgesThePage_data();
    void judgesThePage();
    void keepsValidLastModified_data();
    void keepsValidLastModified();
};

// Directive text is read on its own, without a page. The rows require whole, trimmed, case-blind
// tokens, with "none" meaning both. A "name:" prefix limits a directive to that crawler, so only
// this program's name applies. Look-alike words and dates set nothing.
void TestPageReading::readsDirectives_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noindex");
    QTest::addColumn<bool>("nofollow");

    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("index, follow") << "index, follow" << false << false;
    QTest::newRow("noindex") << "noindex" << true << false;
    QTest::newRow("both, blanks and capitals") << " NoIndex ,NOFOLLOW " << true << true;
    QTest::newRow("none is both") << "none" << true << true;
    QTest::newRow("nofollow alone") << "nofollow" << false << true;
    QTest::newRow("another crawler's") << "otherbot: noindex" << false << false;
    QTest::newRow("ours by name") << "Cartolle: noindex, nofollow" << true << true;
    QTest::newRow("a date is no directive") << "unavailable_after: 25 Jun 2010 15:00:00 PST" << false << false;
    QTest::newRow("look-alike") << "noindexing, follownot" << false << false;
}

// Calls robotsDirectives directly, without a page around it, so the token rules are tested apart
// from header and meta parsing.
void TestPageReading::readsDirectives()
{
    QFETCH(QString, text);
    QFETCH(bool, noindex);
    QFETCH(bool, nofollow);
    const RobotsDirectives directives = robotsDirectives(text);
    QCOMPARE(directives.noindex, noindex);
    QCOMPARE(directives.nofollow, nofollow);
}

// Each row gives a whole response and the kind, explanation and links, in order, that reading it
// must give. A noindex page keeps its links, while nofollow or none empties them.
void TestPageReading::judgesThePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<PageOutcome::Kind>("kind");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QStringList>("links");

    const QString next = QStringLiteral("http://site.example/docs/next.html");
    using Kind = PageOutcome::Kind;

    QTest::newRow("plain page") << answer({}, {}) << Kind::Page << "200 OK" << QStringList{next};
    QTest::newRow("meta robots noindex")
        << answer({}, QStringLiteral("<meta name=\"robots\" content=\"noindex\">")) << Kind::NoIndex << "noindex"
        << QStringList{next};
    QTest::newRow("meta for this program by name")
        << answer({}, QStringLiteral("<META NAME=\"Cartolle\" CONTENT=\"NoIndex\">")) << Kind::NoIndex << "noindex"
        << QStringList{next};
    QTest::newRow("meta for another crawler")
        << answer({}, QStringLiteral("<meta name=\"otherbot\" content=\"noindex, nofollow\">")) << Kind::Page
        << "200 OK" << QStringList{next};
    QTest::newRow("meta nofollow") << answer({}, QStringLiteral("<meta name=\"robots\" content=\"nofollow\">"))
                                   << Kind::Page << "200 OK" << QStringList{};
    QTest::newRow("meta none") << answer({}, QStringLiteral("<meta name=\"robots\" content=\"none\">"))
                               << Kind::NoIndex << "noindex" << QStringList{};
    QTest::newRow("header noindex") << answer(QStringLiteral("X-Robots-Tag: noindex\r\n"), {}) << Kind::NoIndex
                                    << "noindex" << QStringList{next};
    QTest::newRow("header nofollow, two lines")
        << answer(QStringLiteral("X-Robots-Tag: noarchive\r\nX-Robots-Tag: NOFOLLOW\r\n"), {}) << Kind::Page
        << "200 OK" << QStringList{};
    QTest::newRow("header for another crawler")
        << answer(QStringLiteral("X-Robots-Tag: otherbot: noindex\r\n"), {}) << Kind::Page << "200 OK"
        << QStringList{next};

    // A canonical that resolves to the page's own address, once its fragment is dropped, leaves
    // the page an ordinary page.
    QTest::newRow("canonical is the page itself")
        << answer({}, QStringLiteral("<link rel=\"canonical\" href=\"page.html#top\">")) << Kind::Page << "200 OK"
        << QStringList{next};
    // A canonical elsewhere on the site makes the row Canonical, and its target is listed ahead of
    // the body's link.
    QTest::newRow("canonical names another page of the site")
        << answer({}, QStringLiteral("<link rel=\"Canonical\" href=\"/docs/main.html\">")) << Kind::Canonical
        << "Canonical: http://site.example/docs/main.html"
        << QStringList{QStringLiteral("http://site.example/docs/main.html"), next};
    QTest::newRow("canonical on the www host of the site")
        << answer({}, QStringLiteral("<link rel=\"canonical\" href=\"https://www.site.example/docs/page.html\">"))
        << Kind::Canonical << "Canonical: https://www.site.example/docs/page.html"
        << QStringList{QStringLiteral("https://www.site.example/docs/page.html"), next};
    // A canonical off the site or in another scheme is not followed; it only lengthens the
    // explanation, and the row stays a page.
    QTest::newRow("canonical of another site is noted")
        << answer({}, QStringLiteral("<link rel=\"canonical\" href=\"https://mirror.example/page.html\">"))
        << Kind::Page << "200 OK; canonical ignored: https://mirror.example/page.html" << QStringList{next};
    QTest::newRow("canonical of another scheme is noted")
        << answer({}, QStringLiteral("<link rel=\"canonical\" href=\"file:///build/html/page.html\">")) << Kind::Page
        << "200 OK; canonical ignored: file:///build/html/page.html" << QStringList{next};
    // Noindex outranks the canonical for the kind, yet the canonical's target, /main.html resolved
    // from the site root, still comes first among the links.
    QTest::newRow("noindex wins over canonical")
        << answer({}, QStringLiteral("<link rel=\"canonical\" href=\"/main.html\"><meta name=\"robots\" "
                                     "content=\"noindex\">"))
        << Kind::NoIndex << "noindex"
        << QStringList{QStringLiteral("http://site.example/main.html"), next};
    // An error status ignores both the header directive and the canonical and gives no links at
    // all; this body has no html or head.
    QTest::newRow("a 404 page's directives change nothing")
        << QStringLiteral("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nX-Robots-Tag: noindex\r\n\r\n"
                          "<link rel=\"canonical\" href=\"/main.html\">")
        << Kind::HttpError << "404 Not Found" << QStringList{};
}

// Besides the outcome, checks that extractSiteLinks on the same response finds the very links
// readPage returned, so the two paths cannot drift apart.
void TestPageReading::judgesThePage()
{
    QFETCH(QString, page);
    QFETCH(PageOutcome::Kind, kind);
    QFETCH(QString, explanation);
    QFETCH(QStringList, links);

    // FetchFailure::None stands for a fetch that got an answer, so the outcome rests on the
    // response text alone.
    const PageReading reading = readPage(page, LinkRules{site, QString(), pageAddress}, FetchFailure::None, now);
    QCOMPARE(reading.outcome.kind, kind);
    QCOMPARE(reading.outcome.explanation(), explanation);
    QCOMPARE(QStringList(reading.links.cbegin(), reading.links.cend()), links);
    // Only a page goes into the sitemap.
    QCOMPARE(reading.outcome.isPage(), kind == PageOutcome::Kind::Page);
    // The plain extraction sees the same links.
    QCOMPARE(extractSiteLinks(page, LinkRules{site, QString(), pageAddress}), reading.links);
}

// The rows expect Last-Modified to be kept only when it parses as an IMF date no earlier than 1970
// and not after `now`. A missing, malformed, future or pre-1970 date leaves a null QDateTime.
void TestPageReading::keepsValidLastModified_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QDateTime>("kept");

    QTest::newRow("none") << "" << QDateTime();
    QTest::newRow("IMF date") << "Last-Modified: Mon, 30 Nov 2026 08:15:00 GMT\r\n"
                              << QDateTime(QDate(2026, 11, 30), QTime(8, 15), Qt::UTC);
    QTest::newRow("malformed") << "Last-Modified: yesterday\r\n" << QDateTime();
    QTest::newRow("years ahead") << "Last-Modified: Thu, 30 Nov 2034 08:15:00 GMT\r\n" << QDateTime();
    QTest::newRow("before 1970") << "Last-Modified: Sun, 30 Nov 1969 08:15:00 GMT\r\n" << QDateTime();
}

// The header is placed in an otherwise plain answer with an empty head, so lastModified can only
// come from that header.
void TestPageReading::keepsValidLastModified()
{
    QFETCH(QString, header);
    QFETCH(QDateTime, kept);
    const PageReading reading =
        readPage(answer(header, {}), LinkRules{site, QString(), pageAddress}, FetchFailure::None, now);
    QCOMPARE(reading.outcome.lastModified, kept);
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPageReading)
#include "tst_pagereading.moc"
