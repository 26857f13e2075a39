// Which pages the crawl has a browser build, and how a built page is read:
// the shape of a page's own HTML, the rule of auto, the rendered document
// through the same rules as a fetched one, and the rendered text's
// fingerprint. No browser is needed.

#include "crawl/renderrule.h"

#include <QTest>

namespace {

// Checks, with no browser, how the crawl decides which pages to render and how it reads what comes
// back. shapeOfHtml counts a page's scripts and visible text. needsRendering weighs that shape
// against the mode, the fetched outcome and the link count. readRenderedPage joins the reading
// from the fetched shell with a RenderedPage into a new reading, and renderedTextFingerprint
// reduces rendered text to bytes that can be compared. The helpers below build the fetched and
// rendered inputs the tests feed in.
const QString site = QStringLiteral("127.0.0.1");
// Also the page's own address as the third field of every LinkRules here, which is why a canonical
// of /guide counts as the page itself in the its own canonical row.
const QString page = QStringLiteral("http://127.0.0.1/guide");

// A bare outcome of the given kind, with status 301 for a redirect and 200 otherwise, an OK reason
// and an HTML content type, so only the kind differs between the rows that use it.
PageOutcome withKind(PageOutcome::Kind kind)
{
    PageOutcome outcome;
    outcome.kind = kind;
    outcome.status = kind == PageOutcome::Kind::Redirect ? 301 : 200;
    outcome.reason = QStringLiteral("OK");
    outcome.contentType = QStringLiteral("text/html");
    return outcome;
}

// The reading a fetch of a shell gave: a page with a Last-Modified time and one link found nowhere
// else, so a test can tell whether a result kept the fetch's fields or its links.
PageReading fetchedShell()
{
    PageReading reading;
    reading.outcome = withKind(PageOutcome::Kind::Page);
    reading.outcome.lastModified = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    reading.links = {QStringLiteral("http://127.0.0.1/from-the-shell")};
    return reading;
}

// A successful render result; the text defaults to Guide, which keepsWhatTheFetchSaid fingerprints
// to check where the reading's fingerprint comes from.
RenderedPage renderedAt(const QString &address, const QString &html, const QString &text = QStringLiteral("Guide"))
{
    RenderedPage rendered;
    rendered.address = address;
    rendered.html = html;
    rendered.text = text;
    return rendered;
}

} // namespace

class TestRenderRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheShapeOfAPage_data();
    void readsTheShapeOfAPage();
    void rendersOnlyWhereNeeded_data();
    void rendersOnlyWhereNeeded();
    void readsARenderedPageByTheSameRules_data();
    void readsARenderedPageByTheSameRules();
    void keepsWhatTheFetchSaid();
    void aFailedRenderSaysWhy();
    void fingerprintsTheWordsNotTheSpacing_data();
    void fingerprintsTheWordsNotTheSpacing();
};

// Each row gives HTML with the script count and folded text length shapeOfHtml should find. Spaces
// fold, including across elements: "Hello   world" and "again" read as "Hello world again", 11 + 1
// + 5 = 17 characters. Text inside script, style, template, noscript and comments never counts, a
// tag name must match exactly but in any letter case, and a script left unclosed still counts as
// one.
void TestRenderRule::readsTheShapeOfAPage_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("scripts");
    QTest::addColumn<int>("textLength");

    QTest::newRow("shell") << "<!doctype html><html><head><title></title></head><body><div id=\"root\"></div>"
                              "<script src=\"/app.js\"></script></body></html>"
                           << 1 << 0;
    QTest::newRow("noscript text is not what a browser shows")
        << "<div id=app></div><noscript>This app needs JavaScript.</noscript><script src=a.js></script>" << 1 << 0;
    QTest::newRow("spaces folded") << "<p>Hello   world</p>\n<p>again</p>" << 0 << 17;
    QTest::newRow("markup inside a script is not text") << "<script>var s = \"<p>text</p>\";</script>" << 1 << 0;
    QTest::newRow("a script in a comment is none") << "<!-- <script>x</script> -->text" << 0 << 4;
    QTest::newRow("letter case") << "<SCRIPT type=module>go()</SCRIPT><Script>\n</Script>" << 2 << 0;
    QTest::newRow("a longer tag name is not a script") << "<scripts>ab</scripts>" << 0 << 2;
    QTest::newRow("styles and templates hold no text")
        << "<style>p { color: red }</style><template><p>later</p></template>x" << 0 << 1;
    QTest::newRow("a script never closed") << "<p>ab</p><script>for (;;) {}" << 1 << 2;
}

void TestRenderRule::readsTheShapeOfAPage()
{
    QFETCH(QString, html);
    QFETCH(int, scripts);
    QFETCH(int, textLength);

    const PageShape shape = shapeOfHtml(html);
    QCOMPARE(shape.scripts, scripts);
    QCOMPARE(shape.textLength, textLength);
}

// Never leaves even a shell alone, and Always renders a static page but not a 404 or a non-page.
// Auto renders a page only while it looks unbuilt, and never renders a redirect or noindex. The
// rows pin the edges: with no link and no script nothing is rendered, with no link a script is
// enough, with two links and a script 499 characters of text still render but 500 don't, and three
// links are enough whatever the text.
void TestRenderRule::rendersOnlyWhereNeeded_data()
{
    QTest::addColumn<RenderMode>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("scripts");
    QTest::addColumn<int>("text");
    QTest::addColumn<bool>("render");

    // A local int that hides the file-scope page address inside this function.
    const int page = int(PageOutcome::Kind::Page);
    QTest::newRow("never, a shell") << RenderMode::Never << page << 0 << 1 << 0 << false;
    QTest::newRow("always, a static page") << RenderMode::Always << page << 40 << 0 << 9000 << true;
    QTest::newRow("always, a 404") << RenderMode::Always << int(PageOutcome::Kind::HttpError) << 0 << 1 << 0
                                   << false;
    QTest::newRow("always, not a page") << RenderMode::Always << int(PageOutcome::Kind::NotAPage) << 0 << 1 << 0
                                        << false;
    QTest::newRow("auto, a shell") << RenderMode::Auto << page << 0 << 1 << 0 << true;
    QTest::newRow("auto, no link and no script") << RenderMode::Auto << page << 0 << 0 << 0 << false;
    QTest::newRow("auto, no link, a script and much text") << RenderMode::Auto << page << 0 << 1 << 5000 << true;
    QTest::newRow("auto, two links, a script, little text") << RenderMode::Auto << page << 2 << 1 << 499 << true;
    QTest::newRow("auto, two links, a script, enough text") << RenderMode::Auto << page << 2 << 1 << 500 << false;
    QTest::newRow("auto, three links, a script, no text") << RenderMode::Auto << page << 3 << 1 << 0 << false;
    QTest::newRow("auto, a static page with scripts") << RenderMode::Auto << page << 60 << 4 << 8000 << false;
    QTest::newRow("auto, a redirect") << RenderMode::Auto << int(PageOutcome::Kind::Redirect) << 0 << 1 << 0
                                      << false;
    QTest::newRow("auto, noindex") << RenderMode::Auto << int(PageOutcome::Kind::NoIndex) << 0 << 1 << 0 << false;
}

void TestRenderRule::rendersOnlyWhereNeeded()
{
    QFETCH(RenderMode, mode);
    QFETCH(int, kind);
    QFETCH(int, links);
    QFETCH(int, scripts);
    QFETCH(int, text);
    QFETCH(bool, render);

    PageShape shape;
    shape.scripts = scripts;
    shape.textLength = text;
    QCOMPARE(needsRendering(mode, withKind(PageOutcome::Kind(kind)), links, shape), render);
}

// Each row renders a document at an address and checks the outcome kind and the reading's links,
// in order.
void TestRenderRule::readsARenderedPageByTheSameRules_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("robotsTag");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("links");

    const int asPage = int(PageOutcome::Kind::Page);
    // Links resolve against the rendered address /guide/, so b becomes /guide/b, and come in
    // document order, each once: b#part folds into b, while the bare fragment, the other host, the
    // nofollow link, the script file and the mailto link are left out and the query address stays.
    QTest::newRow("document order, each once, against the document's address")
        << "http://127.0.0.1/guide/"
        << "<html><body><div id=root><a href=\"b\">b</a><map><area href=\"/a\"></map>"
           "<a href=\"b#part\">b again</a><a href=\"#top\">top</a><a href=\"http://other.example/\">off</a>"
           "<a href=\"/secret\" rel=\"nofollow\">no</a><a href=\"/app.js\">script</a>"
           "<a href=\"mailto:x@example.org\">mail</a><a href=\"/guide?id=install\">install</a></div></body></html>"
        << QString() << asPage
        << QStringList{"http://127.0.0.1/guide/b", "http://127.0.0.1/a", "http://127.0.0.1/guide?id=install"};
    // A base element moves the resolution base, so intro under /docs/ gives /docs/intro.
    QTest::newRow("a base element") << page
                                    << "<html><head><base href=\"/docs/\"></head><body><a href=\"intro\">i</a>"
                                       "</body></html>"
                                    << QString() << asPage << QStringList{"http://127.0.0.1/docs/intro"};
    // A robots meta tag that only the built document has still changes the kind, and noindex
    // leaves its links followed.
    QTest::newRow("noindex written by a script") << page
                                                 << "<html><head><meta name=\"robots\" content=\"noindex\"></head>"
                                                    "<body><a href=\"/next\">n</a></body></html>"
                                                 << QString() << int(PageOutcome::Kind::NoIndex)
                                                 << QStringList{"http://127.0.0.1/next"};
    // nofollow drops every link, whether the built document's meta tag says it or the header
    // string passed as the second argument does.
    QTest::newRow("nofollow written by a script") << page
                                                  << "<html><head><meta name=\"robots\" content=\"nofollow\"></head>"
                                                     "<body><a href=\"/next\">n</a></body></html>"
                                                  << QString() << asPage << QStringList();
    QTest::newRow("nofollow in the answer's header still holds")
        << page << "<html><body><a href=\"/next\">n</a></body></html>" << "nofollow" << asPage << QStringList();
    // A canonical elsewhere makes the kind Canonical, and its address comes first among the links,
    // ahead of /next.
    QTest::newRow("a canonical written by a script")
        << page
        << "<html><head><link rel=\"canonical\" href=\"/guide/\"></head><body><a href=\"/next\">n</a></body></html>"
        << QString() << int(PageOutcome::Kind::Canonical)
        << QStringList{"http://127.0.0.1/guide/", "http://127.0.0.1/next"};
    // A canonical that is the page itself changes nothing and adds no link.
    QTest::newRow("its own canonical") << page
                                       << "<html><head><link rel=\"canonical\" href=\"/guide\"></head><body></body>"
                                          "</html>"
                                       << QString() << asPage << QStringList();
    QTest::newRow("a document without a link") << page << "<html><body><p>Nothing here</p></body></html>"
                                               << QString() << asPage << QStringList();
}

// Every successful reading here is marked rendered, whatever its kind.
void TestRenderRule::readsARenderedPageByTheSameRules()
{
    QFETCH(QString, address);
    QFETCH(QString, html);
    QFETCH(QString, robotsTag);
    QFETCH(int, kind);
    QFETCH(QStringList, links);

    const PageReading reading =
        readRenderedPage(fetchedShell(), robotsTag, renderedAt(address, html), LinkRules{site, QString(), page});
    QCOMPARE(int(reading.outcome.kind), kind);
    QCOMPARE(QStringList(reading.links.cbegin(), reading.links.cend()), links);
    QVERIFY(reading.outcome.rendered);
}

void TestRenderRule::keepsWhatTheFetchSaid()
{
    const PageReading reading =
        readRenderedPage(fetchedShell(), QString(), renderedAt(page, QStringLiteral("<a href=\"/x\">x</a>")),
                         LinkRules{site, QStringLiteral("/x"), page});
    QCOMPARE(reading.outcome.status, 200);
    QCOMPARE(reading.outcome.reason, QStringLiteral("OK"));
    QCOMPARE(reading.outcome.lastModified, fetchedShell().outcome.lastModified);
    QCOMPARE(reading.fingerprint, renderedTextFingerprint(u"Guide"));
    // The include text holds for rendered links too.
    QCOMPARE(reading.links, QVector<QString>{QStringLiteral("http://127.0.0.1/x")});
    const PageReading filtered =
        readRenderedPage(fetchedShell(), QString(), renderedAt(page, QStringLiteral("<a href=\"/x\">x</a>")),
                         LinkRules{site, QStringLiteral("/y"), page});
    QVERIFY(filtered.links.isEmpty());
}

// A render that reports a problem makes the outcome RenderFailed, and the problem text becomes
// both its explanation and the reason the page is left out; the reading is not marked rendered.
void TestRenderRule::aFailedRenderSaysWhy()
{
    RenderedPage timedOut;
    timedOut.problem = QStringLiteral("Render timed out");
    const PageReading reading = readRenderedPage(fetchedShell(), QString(), timedOut, LinkRules{site, QString(), page});
    QCOMPARE(reading.outcome.kind, PageOutcome::Kind::RenderFailed);
    QCOMPARE(reading.outcome.explanation(), QStringLiteral("Render timed out"));
    QCOMPARE(leftOutReason(&reading.outcome), QStringLiteral("Render timed out"));
    QVERIFY(!reading.outcome.rendered);
    // The crawl goes on with what the shell itself gave.
    QCOMPARE(reading.links, fetchedShell().links);
}

// Fingerprints tell apart the words and their letter case but not the whitespace between them.
void TestRenderRule::fingerprintsTheWordsNotTheSpacing_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("spacing") << "Guide\n\nInstall  it\tnow" << " Guide Install it now " << true;
    QTest::newRow("another word") << "Guide Install it now" << "Guide Install it later" << false;
    QTest::newRow("letter case") << "Guide" << "guide" << false;
}

void TestRenderRule::fingerprintsTheWordsNotTheSpacing()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);

    const QByteArray a = renderedTextFingerprint(first);
    QVERIFY(!a.isEmpty());
    QCOMPARE(a == renderedTextFingerprint(second), same);
    // Text of whitespace alone gives an empty fingerprint, not one it would share with real text.
    QVERIFY(renderedTextFingerprint(u" \n\t ").isEmpty());
}

QTEST_GUILESS_MAIN(TestRenderRule)
#include "tst_renderrule.moc"
