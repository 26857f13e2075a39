/*
 * Checks the crawler's link extraction through the functions declared in crawl/linkextractor.h:
 * extractSiteLinks over whole page text, siteLinkFor on one attribute value, and the helpers
 * removeDotSegments and resolveReference, with maxLinkLength as the length bound. Each test slot
 * has a matching _data slot that adds named columns and rows; Qt Test calls the test slot once per
 * row, and QFETCH reads that row's columns. Every LinkRules built here carries the shared host, a
 * filter text and the address of the page being read. attributeValues and hostsAndSchemes share
 * one column layout and one check, so each of their rows is tested through both the page scan and
 * the single-value call.
 */
#include "crawl/linkextractor.h"

#include <QTest>

// Every case runs against this host, as Begin leaves it in the host field.
static const QString host = QStringLiteral("site.example");
static const QString rootPage = QStringLiteral("http://site.example/");
static const QString folderPage = QStringLiteral("http://site.example/docs/a.html");

// Q_OBJECT lets moc make the private slots callable, and Qt Test runs each slot ending in "_data"
// first to fill the table for the slot of the same name without it.
class TestLinkExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attributeValues_data();
    void attributeValues();
    void hostsAndSchemes_data();
    void hostsAndSchemes();
    void pageScan_data();
    void pageScan();
    void filterText_data();
    void filterText();
    void redirects_data();
    void redirects();
    void longLinks_data();
    void longLinks();
    void removesDotSegments_data();
    void removesDotSegments();
    void resolvesReferences_data();
    void resolvesReferences();

private:
    // Both helpers work on Qt Test's table for the test that is running, so they must be called
    // from inside a _data slot or its matching test slot.
    static void addSingleValueColumns();
    static void checkSingleValueOnBothPages();
};

namespace {

// The host is fixed for every case; the default filter is an empty text, which the filterText rows
// show lets every link through.
QVector<QString> extract(const QString &pageText, const QString &pageAddress,
                         const QString &filter = QString())
{
    return extractSiteLinks(pageText, LinkRules{host, filter, pageAddress});
}

// Bytes as the fetcher hands them on: one character a byte.
QString asReceived(const QByteArray &bytes)
{
    // fromLatin1 maps each byte to the code point of the same value, so a UTF-8 "é" arrives as two
    // characters; the extractor itself has to work out the page's real encoding, as the charset
    // rows in pageScan check.
    return QString::fromLatin1(bytes);
}

// A UTF-8 page with one anchor holding the value, between some ordinary markup.
QString pageWith(const QString &value)
{
    // The value is inserted as it is, with no escaping, then encoded as UTF-8 and read back byte
    // by byte; the page scan therefore sees raw UTF-8 bytes while siteLinkFor receives the decoded
    // value, and both must give the same link. The class and title attributes on either side check
    // that neighbouring attributes do not leak into the value.
    return asReceived(QStringLiteral("<html><body><p>Text</p><a class=\"nav\" href=\"%1\" title=\"t\">x</a></body></html>")
                          .arg(value)
                          .toUtf8());
}

QVector<QString> expectedList(const QString &link)
{
    // An empty expectation stands for a dropped value and becomes an empty list, so no row can
    // expect an empty link to be returned.
    return link.isEmpty() ? QVector<QString>() : QVector<QString>{link};
}

} // namespace

void TestLinkExtractor::addSingleValueColumns()
{
    // The text placed between the href quotes, exactly as a page would hold it.
    QTest::addColumn<QString>("value");
    // What the value gives on the start page and on a page in a folder; an
    // empty text means the value is dropped.
    QTest::addColumn<QString>("onRoot");
    QTest::addColumn<QString>("inFolder");
}

void TestLinkExtractor::checkSingleValueOnBothPages()
{
    // QFETCH declares a local of the given type and fills it from the current row's column of the
    // same name.
    QFETCH(QString, value);
    QFETCH(QString, onRoot);
    QFETCH(QString, inFolder);

    // The page holds one anchor, so the scan must return exactly that link or nothing at all.
    QCOMPARE(extract(pageWith(value), rootPage), expectedList(onRoot));
    QCOMPARE(extract(pageWith(value), folderPage), expectedList(inFolder));
    // siteLinkFor returns an empty text for a dropped value, so the same row checks that both
    // entry points keep and drop the same values.
    QCOMPARE(siteLinkFor(value, LinkRules{host, QString(), rootPage}), onRoot);
    QCOMPARE(siteLinkFor(value, LinkRules{host, QString(), folderPage}), inFolder);
}

void TestLinkExtractor::attributeValues_data()
{
    addSingleValueColumns();

    // Relative values resolve against the page they stand on.
    QTest::newRow("about.html") << "about.html" << "http://site.example/about.html"
                                << "http://site.example/docs/about.html";
    QTest::newRow("/docs/a.html") << "/docs/a.html" << "http://site.example/docs/a.html"
                                  << "http://site.example/docs/a.html";
    // On the folder page, ".." leaves "/docs/" for "/"; on the start page there is no folder above
    // "/", so the extra ".." is discarded and the result is the same.
    QTest::newRow("../up.html") << "../up.html" << "http://site.example/up.html"
                                << "http://site.example/up.html";
    QTest::newRow("./x.html") << "./x.html" << "http://site.example/x.html"
                              << "http://site.example/docs/x.html";
    QTest::newRow("b.html") << "b.html" << "http://site.example/b.html"
                            << "http://site.example/docs/b.html";
    // A reference holding only a query keeps the whole path of the page, file name included:
    // "/docs/a.html?q=1" on the folder page, and "/?q=1" on the start page.
    QTest::newRow("?q=1") << "?q=1" << "http://site.example/?q=1"
                          << "http://site.example/docs/a.html?q=1";
    // The host text inside a path segment does not make the value host-qualified; it stays a path.
    QTest::newRow("/about-H.html") << "/about-site.example.html"
                                   << "http://site.example/about-site.example.html"
                                   << "http://site.example/about-site.example.html";
    // The host text in the query does not make the value absolute, so it still resolves against
    // the page's folder.
    QTest::newRow("go?u=http://H/x") << "go?u=http://site.example/x"
                                     << "http://site.example/go?u=http://site.example/x"
                                     << "http://site.example/docs/go?u=http://site.example/x";
    // A value starting with "//" names a host and takes the page's scheme, here "http".
    QTest::newRow("//H/z") << "//site.example/z" << "http://site.example/z"
                           << "http://site.example/z";
    // Two ".." steps climb above the root from both pages; the extra ones are dropped rather than
    // failing the link.
    QTest::newRow("../../deep.html above the root") << "../../deep.html"
                                                    << "http://site.example/deep.html"
                                                    << "http://site.example/deep.html";
    QTest::newRow("sub/../c.html") << "sub/../c.html" << "http://site.example/c.html"
                                   << "http://site.example/docs/c.html";
    // Host-qualified values get "http://" in front, wherever they stand.
    QTest::newRow("H/page.html") << "site.example/page.html" << "http://site.example/page.html"
                                 << "http://site.example/page.html";

    // Absolute addresses of the site are taken as they are.
    QTest::newRow("http://H/x.php?a=1") << "http://site.example/x.php?a=1"
                                        << "http://site.example/x.php?a=1"
                                        << "http://site.example/x.php?a=1";
    QTest::newRow("http://www.H/x") << "http://www.site.example/x" << "http://www.site.example/x"
                                    << "http://www.site.example/x";
    QTest::newRow("https://H/x") << "https://site.example/x" << "https://site.example/x"
                                 << "https://site.example/x";

    // Dropped.
    QTest::newRow("http://other/x") << "http://other/x" << "" << "";
    QTest::newRow("javascript:void(0)") << "javascript:void(0)" << "" << "";
    QTest::newRow("mailto:someone") << "mailto:someone" << "" << "";

    // A fragment is cut; a value that is only one is the page itself.
    QTest::newRow("page.html#top") << "page.html#top" << "http://site.example/page.html"
                                   << "http://site.example/docs/page.html";
    // A lone "#" is an empty fragment and refers to the page itself, so nothing is returned;
    // compare "?q=1#top", where the query survives the cut.
    QTest::newRow("#") << "#" << "" << "";
    QTest::newRow("#top") << "#top" << "" << "";
    QTest::newRow("?q=1#top") << "?q=1#top" << "http://site.example/?q=1"
                              << "http://site.example/docs/a.html?q=1";
    QTest::newRow("fragment of an absolute address") << "http://site.example/#main" << "http://site.example/"
                                                     << "http://site.example/";
    // The fragment starts at the first "#", so everything from it on, the second "#" included, is
    // cut.
    QTest::newRow("second # inside the fragment") << "/x.html#a#b" << "http://site.example/x.html"
                                                  << "http://site.example/x.html";

    // The last segment of the path decides, in any letter case; the query
    // and earlier segments do not.
    QTest::newRow("style.css") << "style.css" << "" << "";
    QTest::newRow("STYLE.CSS") << "STYLE.CSS" << "" << "";
    QTest::newRow("app.js") << "app.js" << "" << "";
    QTest::newRow("app.min.js") << "/js/app.min.js" << "" << "";
    QTest::newRow("module.mjs") << "module.mjs" << "" << "";
    // Here the name ends in ".map" and is dropped, even though ".js" appears earlier in the same
    // segment.
    QTest::newRow("app.js.map") << "app.js.map" << "" << "";
    QTest::newRow("logo.png") << "logo.png" << "" << "";
    QTest::newRow("IMAGE.PNG") << "IMAGE.PNG" << "" << "";
    QTest::newRow("photo.jpg") << "photo.jpg" << "" << "";
    QTest::newRow("photo.jpeg") << "photo.jpeg" << "" << "";
    QTest::newRow("anim.gif") << "anim.gif" << "" << "";
    QTest::newRow("icon.svg") << "icon.svg" << "" << "";
    QTest::newRow("photo.webp") << "photo.webp" << "" << "";
    QTest::newRow("favicon.ico") << "favicon.ico" << "" << "";
    QTest::newRow("font.woff") << "font.woff" << "" << "";
    QTest::newRow("font.woff2") << "font.woff2" << "" << "";
    QTest::newRow("feed.rss") << "feed.rss" << "" << "";
    QTest::newRow("feed.atom") << "feed.atom" << "" << "";
    // The query is set aside before the last segment is checked, so "?v=1" does not hide the
    // ".png" ending.
    QTest::newRow("/x.png?v=1") << "/x.png?v=1" << "" << "";
    QTest::newRow("absolute style sheet") << "http://site.example/s/site.CSS" << "" << "";
    // The fragment is cut before the ending is checked, so "s.css#x" is still a style sheet.
    QTest::newRow("style sheet behind a fragment") << "s.css#x" << "" << "";
    // The ending must match as a whole: "jsp" is not "js", and "json" is not dropped either.
    QTest::newRow("page.jsp") << "page.jsp" << "http://site.example/page.jsp" << "http://site.example/docs/page.jsp";
    QTest::newRow("data.json") << "data.json" << "http://site.example/data.json"
                               << "http://site.example/docs/data.json";
    // The trailing "/" leaves an empty last segment, so the ".js" in the segment before it does
    // not count.
    QTest::newRow("tags/node.js/") << "tags/node.js/" << "http://site.example/tags/node.js/"
                                   << "http://site.example/docs/tags/node.js/";
    QTest::newRow("/css-guide.html") << "/css-guide.html" << "http://site.example/css-guide.html"
                                     << "http://site.example/css-guide.html";
    QTest::newRow("/page?img=a.png") << "/page?img=a.png" << "http://site.example/page?img=a.png"
                                     << "http://site.example/page?img=a.png";
    QTest::newRow("/photos.jpeg/index.html") << "/photos.jpeg/index.html"
                                             << "http://site.example/photos.jpeg/index.html"
                                             << "http://site.example/photos.jpeg/index.html";
    QTest::newRow("/go?next=javascript:run") << "/go?next=javascript:run"
                                             << "http://site.example/go?next=javascript:run"
                                             << "http://site.example/go?next=javascript:run";
    // With no dot, "jsfiddle" and "stylecss" are not endings, however they begin or end.
    QTest::newRow("/jsfiddle") << "/jsfiddle" << "http://site.example/jsfiddle" << "http://site.example/jsfiddle";
    QTest::newRow("/stylecss") << "/stylecss" << "http://site.example/stylecss" << "http://site.example/stylecss";

    // Blanks as a browser reads them.
    QTest::newRow("blanks around") << " \t\n/x.html \r\n" << "http://site.example/x.html"
                                   << "http://site.example/x.html";
    // Tabs and line breaks inside the value are removed as well, turning "/x\n.ht\tml" into
    // "/x.html"; a plain space inside the value is kept, as pageScan shows.
    QTest::newRow("line break inside") << "/x\n.ht\tml" << "http://site.example/x.html"
                                       << "http://site.example/x.html";

    // Characters outside ASCII as percent-encoded UTF-8; %XX kept.
    QTest::newRow("e-acute") << QStringLiteral("caf\u00E9.html") << "http://site.example/caf%C3%A9.html"
                             << "http://site.example/docs/caf%C3%A9.html";
    // A character outside the basic plane is held as a surrogate pair in QString but comes out as
    // its four UTF-8 bytes, not as two separately encoded halves.
    QTest::newRow("beyond the basic plane") << QStringLiteral("/\U0001F600") << "http://site.example/%F0%9F%98%80"
                                            << "http://site.example/%F0%9F%98%80";
    // An existing "%XX" is left alone; the "%" is not turned into "%25".
    QTest::newRow("%XX kept") << "/caf%C3%A9%20x" << "http://site.example/caf%C3%A9%20x"
                              << "http://site.example/caf%C3%A9%20x";
}

void TestLinkExtractor::attributeValues()
{
    checkSingleValueOnBothPages();
}

void TestLinkExtractor::hostsAndSchemes_data()
{
    addSingleValueColumns();

    // A host that merely contains the host text counts as the site's.
    QTest::newRow("www.H") << "http://www.site.example/" << "http://www.site.example/"
                           << "http://www.site.example/";
    QTest::newRow("H.other.example") << "http://site.example.other.example/x"
                                     << "http://site.example.other.example/x"
                                     << "http://site.example.other.example/x";
    // An empty path is written "/", as RFC 3986 normalises it.
    QTest::newRow("host only, no path") << "http://site.example" << "http://site.example/"
                                        << "http://site.example/";
    // With a query straight after the host, the "/" goes in before the "?".
    QTest::newRow("host then query") << "http://site.example?p=1" << "http://site.example/?p=1"
                                     << "http://site.example/?p=1";

    // Only the host part counts, not the path or the query.
    QTest::newRow("H in the query only") << "http://other.example/?ref=site.example" << "" << "";
    QTest::newRow("H in the path only") << "http://other.example/site.example/x" << "" << "";
    // The host ends at the "?", so the host here is "other.example" and the host text that follows
    // is only the query.
    QTest::newRow("H right after the host") << "http://other.example?site.example" << "" << "";
    QTest::newRow("https, H in the query") << "https://other.example/?u=http://site.example/"
                                           << "" << "";
    QTest::newRow("https off-site") << "https://other.example/x" << "" << "";
    // A "//" value naming another host is dropped, the same as a full off-site address.
    QTest::newRow("//other host") << "//other.example/z" << "" << "";

    // No scheme: the letters "http" alone do not make a value off-site.
    QTest::newRow("/httpd.html") << "/httpd.html" << "http://site.example/httpd.html"
                                 << "http://site.example/httpd.html";
    QTest::newRow("httpd.html") << "httpd.html" << "http://site.example/httpd.html"
                                << "http://site.example/docs/httpd.html";

    // Host-qualified values, with and without "www.".
    QTest::newRow("H alone") << "site.example" << "http://site.example/" << "http://site.example/";
    QTest::newRow("H?x=1") << "site.example?x=1" << "http://site.example/?x=1"
                           << "http://site.example/?x=1";
    QTest::newRow("www.H/page.html") << "www.site.example/page.html"
                                     << "http://www.site.example/page.html"
                                     << "http://www.site.example/page.html";
    // The host text followed by anything else is a file name.
    QTest::newRow("H.html is relative") << "site.example.html"
                                        << "http://site.example/site.example.html"
                                        << "http://site.example/docs/site.example.html";

    // Schemes.
    QTest::newRow("HTTP:// in capitals") << "HTTP://site.example/A.html"
                                         << "http://site.example/A.html"
                                         << "http://site.example/A.html";
    QTest::newRow("Https:// mixed case") << "Https://site.example/B" << "https://site.example/B"
                                         << "https://site.example/B";
    QTest::newRow("https://www.H") << "https://www.site.example/y"
                                   << "https://www.site.example/y"
                                   << "https://www.site.example/y";
    // Only http and https are kept; any other scheme is dropped, even when the host text appears
    // in the value.
    QTest::newRow("mailto naming H") << "mailto:someone@site.example" << "" << "";
    QTest::newRow("tel:") << "tel:+15550100" << "" << "";
    QTest::newRow("ftp:") << "ftp://site.example/file.zip" << "" << "";
    QTest::newRow("data:") << "data:text/html,hello" << "" << "";
    QTest::newRow("file:") << "file:///etc/hosts" << "" << "";
    // An "http:" value without the "//" after it is dropped instead of being resolved against the
    // page.
    QTest::newRow("http: without //") << "http:/site.example/x" << "" << "";
}

void TestLinkExtractor::hostsAndSchemes()
{
    checkSingleValueOnBothPages();
}

void TestLinkExtractor::pageScan_data()
{
    // Each row is one whole page, read as the start page; links lists the expected result in
    // order.
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QStringList>("links");

    const QString a = QStringLiteral("http://site.example/a.html");
    const QString b = QStringLiteral("http://site.example/b.html");
    const QString c = QStringLiteral("http://site.example/c.html");

    // An empty page gives an empty list, not a failure.
    QTest::newRow("empty page") << "" << QStringList();
    // An anchor without href gives nothing, even when its text looks like a link.
    QTest::newRow("no href") << "<html><a name=\"x\">a.html</a></html>" << QStringList();

    // HTML's ways of writing an attribute.
    QTest::newRow("double quotes") << "<a href=\"/a.html\">" << QStringList{a};
    QTest::newRow("single quotes") << "<a href='/a.html'>" << QStringList{a};
    QTest::newRow("no quotes") << "<a href=/a.html>" << QStringList{a};
    // Element and attribute names match in any letter case.
    QTest::newRow("HREF in capitals") << "<A HREF=\"/a.html\">" << QStringList{a};
    QTest::newRow("Href") << "<a Href=\"/a.html\">" << QStringList{a};
    QTest::newRow("blanks around =") << "<a href = \"/a.html\">" << QStringList{a};
    // <area> counts the same way as <a>.
    QTest::newRow("area") << "<map><area href=\"/a.html\"></map>" << QStringList{a};
    // Character references are decoded before the value is resolved: "&amp;", "&#38;" and "&#x26;"
    // all become "&".
    QTest::newRow("&amp; in the query") << "<a href=\"/a.html?x=1&amp;y=2&#38;z=3&#x26;w\">"
                                        << QStringList{"http://site.example/a.html?x=1&y=2&z=3&w"};
    // A named reference becomes its character first, and that character is then percent-encoded as
    // UTF-8.
    QTest::newRow("named reference") << "<a href=\"/caf&eacute;.html\">"
                                     << QStringList{"http://site.example/caf%C3%A9.html"};

    // Only the href of an <a> or <area> element counts.
    QTest::newRow("inside a longer name") << "<a data-href=\"/a.html\">" << QStringList();
    QTest::newRow("in plain text") << "write href=\"/a.html\" to link" << QStringList();
    // "&lt;" is text, so the escaped markup that follows is not a tag.
    QTest::newRow("escaped in text") << "<p>&lt;a href=\"/a.html\"&gt;</p>" << QStringList();
    // href, src and action on elements other than <a> and <area> give nothing.
    QTest::newRow("other elements") << "<link href=\"/a.html\"><img src=\"/b.html\"><form action=\"/c.html\">"
                                    << QStringList();
    // Markup inside a comment, and inside the script, style, textarea and template rows below, is
    // not scanned; the scan picks up again after the closing tag.
    QTest::newRow("comment") << "<!-- <a href=\"/a.html\"> --><a href=\"/b.html\">" << QStringList{b};
    QTest::newRow("script") << "<script>s = '<a href=\"/a.html\">';</script><a href=\"/b.html\">"
                            << QStringList{b};
    QTest::newRow("style") << "<style>a[href=\"/a.html\"] { }</style><a href=\"/b.html\">" << QStringList{b};
    QTest::newRow("textarea") << "<textarea><a href=\"/a.html\"></textarea><a href=\"/b.html\">"
                              << QStringList{b};
    QTest::newRow("template") << "<template><a href=\"/a.html\"></template><a href=\"/b.html\">"
                              << QStringList{b};
    // rel is split into tokens and "nofollow" is matched in any letter case and in any position;
    // an anchor carrying it is left out.
    QTest::newRow("rel=nofollow") << "<a rel=\"nofollow\" href=\"/a.html\"><a rel=\"next\" href=\"/b.html\">"
                                  << QStringList{b};
    QTest::newRow("nofollow among tokens") << "<a href=\"/a.html\" rel=\"external NOFOLLOW\"><a href=\"/b.html\">"
                                           << QStringList{b};

    // <base> changes what relative values resolve against, earlier ones included.
    QTest::newRow("base") << "<a href=\"a.html\"><base href=\"/docs/\"><a href=\"/b.html\">"
                          << QStringList{"http://site.example/docs/a.html", b};
    // A relative base is resolved against the page first: "sub/" on the start page becomes
    // "/sub/", and "../c.html" then climbs back to "/c.html".
    QTest::newRow("relative base") << "<base href=\"sub/\"><a href=\"../c.html\"><a href=\"d.html\">"
                                   << QStringList{c, "http://site.example/sub/d.html"};
    // Only the first <base> is used; any later one is ignored.
    QTest::newRow("first base only") << "<base href=\"/one/\"><base href=\"/two/\"><a href=\"a.html\">"
                                     << QStringList{"http://site.example/one/a.html"};
    // The base keeps its file name once the fragment is cut, so a query-only value becomes
    // "/one/x.html?p=2".
    QTest::newRow("base's fragment cut") << "<base href=\"/one/x.html#top\"><a href=\"?p=2\">"
                                         << QStringList{"http://site.example/one/x.html?p=2"};
    // "c.html" would resolve to a path holding the base's double quote and is dropped; the
    // redirects rows drop a location holding one in the same way. "/b.html" replaces the base's
    // path and is kept.
    QTest::newRow("base holding a quote") << "<base href='/a\"b/'><a href=\"c.html\"><a href=\"/b.html\">"
                                          << QStringList{b};
    // Under a base on another host, relative values resolve off-site and are dropped, while an
    // absolute address of the site still passes.
    QTest::newRow("base on another host") << "<base href=\"http://other.example/\"><a href=\"a.html\">"
                                             "<a href=\"http://site.example/b.html\">"
                                          << QStringList{b};

    // An empty value, one of blanks or line breaks only, or one that is only a fragment gives
    // nothing.
    QTest::newRow("empty value") << "<a href=\"\">x</a>" << QStringList();
    QTest::newRow("blank value") << "<a href=\"   \">x</a>" << QStringList();
    QTest::newRow("line breaks only") << "<a href=\"\r\n\t\n\">x</a>" << QStringList();
    QTest::newRow("only a fragment") << "<a href=\"#top\">x</a>" << QStringList();
    // An empty value does not stop the scan; the next anchor is still read.
    QTest::newRow("empty value, then a link") << "<a href=\"\"><a href=\"/a.html\">" << QStringList{a};

    QTest::newRow("blanks around") << "<a href=\"  /a.html  \">" << QStringList{a};
    QTest::newRow("line breaks around") << "<a href=\"\r\n\t/a.html\n\">" << QStringList{a};
    // A space inside the value is returned as it stands, not as "%20".
    QTest::newRow("interior blank kept") << "<a href=\"/a b.html\">"
                                        << QStringList{QStringLiteral("http://site.example/a b.html")};

    // Links come back in the order they first appear in the page, not sorted.
    QTest::newRow("page order") << "<a href=\"/c.html\"><a href=\"/a.html\"><a href=\"/b.html\">"
                                << QStringList{c, a, b};
    // A repeat is removed and the link keeps its first place.
    QTest::newRow("repeat kept at first place")
        << "<a href=\"/b.html\"><a href=\"/a.html\"><a href=\"/b.html\"><a href=\"/c.html\">"
        << QStringList{b, a, c};
    // Repeats are found after resolving, trimming and cutting the fragment, so different spellings
    // of one address count once.
    QTest::newRow("/a.html and a.html") << "<a href=\"/a.html\"><a href=\"a.html\"><a href=\"/b.html\">"
                                        << QStringList{a, b};
    QTest::newRow("repeat after trimming") << "<a href=\"/a.html\"><a href=\" /a.html\n\">"
                                          << QStringList{a};
    QTest::newRow("repeat with another fragment") << "<a href=\"/a.html#one\"><a href=\"/a.html#two\">"
                                                 << QStringList{a};
    QTest::newRow("relative and absolute spelling")
        << "<a href=\"http://site.example/a.html\"><a href=\"./a.html\">" << QStringList{a};
    // The comparison is case-sensitive, so "/A.html" is a different link from "/a.html".
    QTest::newRow("letter case makes a different link")
        << "<a href=\"/a.html\"><a href=\"/A.html\">"
        << QStringList{a, QStringLiteral("http://site.example/A.html")};
    // Dropped values are skipped one by one; they neither end the scan nor change the order of the
    // links that are kept.
    QTest::newRow("dropped values hide nothing")
        << "<a href=\"style.css\"><a href=\"mailto:x\"><a href=\"/a.html\"><a href=\"tel:1\">"
           "<a href=\"http://other.example/\"><a href=\"javascript:go()\"><a href=\"/b.html\">"
        << QStringList{a, b};

    // HTML drops a tag that the page ends in.
    QTest::newRow("unterminated last value") << "<a href=\"/a.html\">x</a><a href=\"/b.html"
                                             << QStringList{a};
    QTest::newRow("unterminated last tag") << "<a href=\"/a.html\">x</a><a href=/b.html" << QStringList{a};
    QTest::newRow("href=\" at the very end") << "<a href=\"/a.html\"><a href=\"" << QStringList{a};
    // A value runs to its own closing quote.
    QTest::newRow("quote missing before the next attribute") << "<a href=\"/a.html href=\"/b.html\">"
                                                            << QStringList{QStringLiteral("http://site.example/a.html href=")};

    // Non-ASCII paths as percent-encoded UTF-8, whatever the page's encoding.
    QTest::newRow("UTF-8 page") << asReceived("<a href=\"/caf\xC3\xA9.html\">")
                                << QStringList{"http://site.example/caf%C3%A9.html"};
    // The text starts with the response's status line and headers; the charset in Content-Type
    // decodes the single byte E9, which then comes out as its UTF-8 encoding.
    QTest::newRow("Latin-1 page, charset from the header")
        << asReceived("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\n\r\n"
                      "<a href=\"/caf\xE9.html\">")
        << QStringList{"http://site.example/caf%C3%A9.html"};
    // When the header gives no charset, a <meta charset> in the page sets it instead.
    QTest::newRow("Latin-1 page, charset from a meta")
        << asReceived("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                      "<meta charset=\"iso-8859-1\"><a href=\"/caf\xE9.html\">")
        << QStringList{"http://site.example/caf%C3%A9.html"};
    // With no charset anywhere, the same single byte still comes out as "%C3%A9".
    QTest::newRow("Latin-1 page without a charset")
        << asReceived("<a href=\"/caf\xE9.html\">") << QStringList{"http://site.example/caf%C3%A9.html"};
    // The body bytes are decoded with the charset named in the header and written back as
    // percent-encoded UTF-8.
    QTest::newRow("shift_jis page")
        << asReceived("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=Shift_JIS\r\n\r\n"
                      "<a href=\"/\x93\xFA\x96\x7B.html\">")
        << QStringList{"http://site.example/%E6%97%A5%E6%9C%AC.html"};
    // A host in Unicode as the ASCII name DNS knows, as Begin leaves a typed one.
    QTest::newRow("UTF-8 host") << asReceived("<a href=\"http://site.example.\xC3\xA9/caf\xC3\xA9\">")
                                << QStringList{"http://site.example.xn--9ca/caf%C3%A9"};
    // The host is lower-cased, "É" included, before it is converted, so it gives the same ASCII
    // name as the row above; the user part and the port are kept.
    QTest::newRow("UTF-8 host in capitals, port and user")
        << asReceived("<a href=\"https://u:p@SITE.EXAMPLE.\xC3\x89:8080/\">")
        << QStringList{"https://u:p@site.example.xn--9ca:8080/"};
}

void TestLinkExtractor::pageScan()
{
    QFETCH(QString, pageText);
    QFETCH(QStringList, links);

    // The list is copied into a QVector so that QCOMPARE compares values of the same type as
    // extract returns.
    QCOMPARE(extract(pageText, rootPage), QVector<QString>(links.cbegin(), links.cend()));
}

void TestLinkExtractor::filterText_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("pageAddress");
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QStringList>("links");

    // Two links under "/blog/" and one under "/news/"; the third is written as an absolute
    // address, so it is the only value whose own text holds the host text.
    const QString page = QStringLiteral("<a href=\"/blog/one.html\"><a href=\"/news/two.html\">"
                                        "<a href=\"http://site.example/blog/three.html\">");

    QTest::newRow("empty passes all")
        << "" << rootPage << page
        << QStringList{"http://site.example/blog/one.html", "http://site.example/news/two.html",
                       "http://site.example/blog/three.html"};
    QTest::newRow("must be contained")
        << "blog" << rootPage << page
        << QStringList{"http://site.example/blog/one.html", "http://site.example/blog/three.html"};
    // The filter is matched case-sensitively, so "Blog" matches none of them.
    QTest::newRow("case-sensitive") << "Blog" << rootPage << page << QStringList();
    QTest::newRow("nothing matches") << "shop" << rootPage << page << QStringList();
    QTest::newRow("whole value may match") << "/news/two.html" << rootPage << page
                                           << QStringList{"http://site.example/news/two.html"};
    // The filter looks at the value as it stands in the page, not at the
    // address it becomes.
    QTest::newRow("host text in the value only")
        << "site.example" << rootPage << page << QStringList{"http://site.example/blog/three.html"};
    // On the folder page "b.html" resolves to "/docs/b.html", but its value does not hold "docs",
    // so only "/docs/c.html" passes.
    QTest::newRow("folder of the page does not count")
        << "docs" << folderPage << "<a href=\"b.html\"><a href=\"/docs/c.html\">"
        << QStringList{"http://site.example/docs/c.html"};
    // The filter does not rescue a dropped value.
    QTest::newRow("skipped file wins") << "blog" << rootPage << "<a href=\"/blog/s.css\">" << QStringList();
    // Nor does a fragment hold it: it is cut first.
    QTest::newRow("filter in the fragment only") << "blog" << rootPage << "<a href=\"/a.html#blog\">"
                                                 << QStringList();
}

void TestLinkExtractor::filterText()
{
    QFETCH(QString, filter);
    QFETCH(QString, pageAddress);
    QFETCH(QString, pageText);
    QFETCH(QStringList, links);

    QCOMPARE(extract(pageText, pageAddress, filter), QVector<QString>(links.cbegin(), links.cend()));
}

void TestLinkExtractor::redirects_data()
{
    QTest::addColumn<QString>("pageAddress");
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QStringList>("links");

    // The body holds one link, so a row that expects only the redirect target also checks that the
    // body was not read.
    const QString body = QStringLiteral("<a href=\"/b.html\">");
    const QString b = QStringLiteral("http://site.example/b.html");

    // A redirect gives its target and nothing else.
    QTest::newRow("301, the body passed over")
        << rootPage << "HTTP/1.1 301 Moved Permanently\r\nLocation: /new.html\r\n\r\n" + body
        << QStringList{"http://site.example/new.html"};
    // A relative Location resolves against the page's folder, giving "/docs/next.html".
    QTest::newRow("302 resolved against the page")
        << folderPage << "HTTP/1.0 302 Found\r\nServer: x\r\nLocation: next.html\r\n\r\n" + body
        << QStringList{"http://site.example/docs/next.html"};
    QTest::newRow("301 absolute") << rootPage
                                  << "HTTP/1.1 301 Moved\r\nLocation: https://www.site.example/\r\n\r\n"
                                  << QStringList{"https://www.site.example/"};
    // The fragment is cut from the Location as it is from an href.
    QTest::newRow("307 with a fragment") << rootPage
                                         << "HTTP/1.1 307 Temporary Redirect\r\nLocation: /new.html#part\r\n\r\n"
                                         << QStringList{"http://site.example/new.html"};
    // The header name matches in any letter case, and no blank is needed after the colon.
    QTest::newRow("header name in any case")
        << rootPage << "HTTP/1.1 302 Found\r\nlocation:/new.html\r\n\r\n" + body
        << QStringList{"http://site.example/new.html"};
    // Bare "\n" line ends are accepted as well as "\r\n".
    QTest::newRow("plain line ends") << rootPage << "HTTP/1.1 301 Moved\nLocation: /new.html\n\n" + body
                                     << QStringList{"http://site.example/new.html"};
    // Only the first Location header is used.
    QTest::newRow("only the first location")
        << rootPage << "HTTP/1.1 301 Moved\r\nLocation: /one.html\r\nLocation: /two.html\r\n\r\n"
        << QStringList{"http://site.example/one.html"};
    // An off-site target is dropped and the body is still not read, so nothing at all comes back.
    QTest::newRow("off-site location dropped")
        << rootPage << "HTTP/1.1 301 Moved\r\nLocation: http://other.example/\r\n\r\n" + body << QStringList();
    QTest::newRow("location holding a quote")
        << rootPage << "HTTP/1.1 302 Found\r\nLocation: /a\"b.html\r\n\r\n" + body << QStringList();
    // A 3xx answer without a Location, or a 304, gives nothing; its body is not read.
    QTest::newRow("3xx without location") << rootPage << "HTTP/1.1 300 Multiple Choices\r\n\r\n" + body
                                          << QStringList();
    QTest::newRow("304") << rootPage << "HTTP/1.1 304 Not Modified\r\n\r\n" + body << QStringList();

    // Which answers are read as pages.
    QTest::newRow("200 location ignored")
        << rootPage << "HTTP/1.1 200 OK\r\nLocation: /new.html\r\n\r\n" + body << QStringList{b};
    // Content-Type matches in any letter case, with parameters such as charset allowed after the
    // type.
    QTest::newRow("200 text/html") << rootPage << "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + body
                                   << QStringList{b};
    QTest::newRow("200 TEXT/HTML with charset")
        << rootPage << "HTTP/1.1 200 OK\r\nContent-Type: TEXT/HTML; charset=utf-8\r\n\r\n" + body
        << QStringList{b};
    QTest::newRow("200 XHTML")
        << rootPage << "HTTP/1.1 200 OK\r\nContent-Type: application/xhtml+xml\r\n\r\n" + body << QStringList{b};
    // A success answer with no Content-Type at all is still read as a page.
    QTest::newRow("203") << rootPage << "HTTP/1.1 203 Non-Authoritative\r\n\r\n" + body << QStringList{b};
    // A success answer whose type is neither HTML nor XHTML is not read, even though its body
    // holds markup.
    QTest::newRow("200 text/plain") << rootPage << "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body
                                    << QStringList();
    QTest::newRow("200 image/svg+xml")
        << rootPage << "HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\n\r\n" + body << QStringList();
    // An error status is not read, even when it says text/html and carries a Location.
    QTest::newRow("404") << rootPage << "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n" + body
                         << QStringList();
    QTest::newRow("404 location ignored")
        << rootPage << "HTTP/1.1 404 Not Found\r\nLocation: /new.html\r\n\r\n" + body << QStringList();
    QTest::newRow("500") << rootPage << "HTTP/1.0 500 Internal Server Error\r\n\r\n" + body << QStringList();
    // The headers end at the first blank line, so a "Location:" line after it is body text and is
    // ignored.
    QTest::newRow("location in the body ignored")
        << rootPage << "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nLocation: /new.html\r\n" + body
        << QStringList{b};
    // Without a status line nothing is taken as a header, and the "Location:" text is not inside a
    // tag.
    QTest::newRow("no status line: all of it is the page")
        << rootPage << "Location: /new.html\r\n\r\n" + body << QStringList{b};
}

void TestLinkExtractor::redirects()
{
    QFETCH(QString, pageAddress);
    QFETCH(QString, pageText);
    QFETCH(QStringList, links);

    QCOMPARE(extract(pageText, pageAddress), QVector<QString>(links.cbegin(), links.cend()));
}

void TestLinkExtractor::longLinks_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("link");

    // These twenty characters plus padding make an absolute address of any chosen length.
    const QString absoluteStart = QStringLiteral("http://site.example/");
    const QString siteRoot = QStringLiteral("http://site.example");
    const QChar eAcute(0x00E9); // one character, three once percent-encoded

    auto filled = [](const QString &start, qsizetype length) {
        return start + QString(length - start.size(), QLatin1Char('a'));
    };

    // The row names take maxLinkLength to be 2048: a link of exactly that length is kept and one
    // character more drops it.
    const QString absolute2048 = filled(absoluteStart, maxLinkLength);
    const QString absolute2049 = filled(absoluteStart, maxLinkLength + 1);
    QTest::newRow("absolute, 2048") << absolute2048 << absolute2048;
    QTest::newRow("absolute, 2049") << absolute2049 << "";

    // A relative value is measured as the address it becomes.
    const QString relative2048 = filled(absoluteStart, maxLinkLength).mid(siteRoot.size());
    QTest::newRow("relative, 2048") << relative2048 << siteRoot + relative2048;
    // The value is only 2030 characters long, but the address it becomes is 2049, so it is
    // dropped.
    QTest::newRow("relative, 2049") << relative2048 + QLatin1Char('a') << "";

    // A character outside ASCII is returned percent-encoded: an e-acute is
    // six characters.
    const QString encodedStart = absoluteStart + QLatin1String("%C3%A9");
    // The value is 2043 characters; "é" grows by five to "%C3%A9", so the link is 20 + 6 + 2022
    // 'a's = 2048, the same as filled(encodedStart, 2048).
    const QString accented2048 = filled(absoluteStart + eAcute, maxLinkLength - 5);
    QTest::newRow("encoded, 2048") << accented2048 << filled(encodedStart, maxLinkLength);
    QTest::newRow("encoded, 2049") << accented2048 + QLatin1Char('a') << "";
    // The sitemap writes a blank as three characters.
    const QString blank2048 = filled(absoluteStart + QLatin1String("a b"), maxLinkLength - 2);
    QTest::newRow("blank, 2048") << blank2048 << blank2048;
    QTest::newRow("blank, 2049") << blank2048 + QLatin1Char('a') << "";
    // The fragment is cut before the link is measured.
    QTest::newRow("2048 and a fragment") << absolute2048 + QLatin1String("#part") << absolute2048;
}

void TestLinkExtractor::longLinks()
{
    QFETCH(QString, value);
    QFETCH(QString, link);

    // A fixed second anchor follows the tested one and must always come back, showing that a
    // too-long value is skipped without ending the scan.
    const QString page = pageWith(value) + QStringLiteral("<a href=\"/after.html\">");
    QVector<QString> expected = expectedList(link);
    expected.append(QStringLiteral("http://site.example/after.html"));
    QCOMPARE(extract(page, rootPage), expected);
}

void TestLinkExtractor::removesDotSegments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");

    // The two worked examples of RFC 3986 section 5.2.4.
    QTest::newRow("/a/b/c/./../../g") << "/a/b/c/./../../g" << "/a/g";
    QTest::newRow("mid/content=5/../6") << "mid/content=5/../6" << "mid/6";

    // An empty path and a path with no dot segments come back unchanged.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no dots") << "/a/b/c.html" << "/a/b/c.html";
    // A path of only "." or ".." becomes empty, and a leading "../" or "./" is simply removed.
    QTest::newRow(".") << "." << "";
    QTest::newRow("..") << ".." << "";
    QTest::newRow("../a") << "../a" << "a";
    QTest::newRow("./a") << "./a" << "a";
    // "/." and "/.." keep the root "/", and a ".." at the root is discarded rather than climbing
    // above it.
    QTest::newRow("/.") << "/." << "/";
    QTest::newRow("/..") << "/.." << "/";
    QTest::newRow("/../x above the root") << "/../x" << "/x";
    QTest::newRow("/a/../../x") << "/a/../../x" << "/x";
    // A final ".." or "." leaves a trailing "/" after the folder it lands in.
    QTest::newRow("/a/b/..") << "/a/b/.." << "/a/";
    QTest::newRow("/a/b/.") << "/a/b/." << "/a/b/";
    QTest::newRow("/a/./b") << "/a/./b" << "/a/b";
    // The empty segment between the two slashes is the one ".." removes: the output holds "/a/"
    // when "/../" is met, it falls back to "/a", and "/b" then gives "/a/b".
    QTest::newRow("/a//../b") << "/a//../b" << "/a/b";
    // Names that only begin or end with dots are not dot segments and stay as they are.
    QTest::newRow("dots inside names") << "/a/..b/.c/d.." << "/a/..b/.c/d..";
    QTest::newRow("trailing slash kept") << "/a/b/" << "/a/b/";
}

void TestLinkExtractor::removesDotSegments()
{
    QFETCH(QString, path);
    QFETCH(QString, result);

    QCOMPARE(removeDotSegments(path), result);
}

void TestLinkExtractor::resolvesReferences_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("target");

    // RFC 3986 section 5.4.1, the examples without a fragment.
    const QString rfcBase = QStringLiteral("http://a/b/c/d;p?q");
    // Each entry pairs a reference with its expected target.
    const char *const normal[][2] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
    };
    for (const auto &example : normal) {
        // addRow builds each row name from the reference, so every name is distinct; the empty
        // reference gives the name normal "".
        QTest::addRow("normal \"%s\"", example[0])
            << rfcBase << QString::fromLatin1(example[0]) << QString::fromLatin1(example[1]);
    }

    // Section 5.4.2, the abnormal examples without a fragment.
    const char *const abnormal[][2] = {
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
    };
    // Among these, "g?y/./x" and "g?y/../x" show that dot segments in a query are left alone.
    for (const auto &example : abnormal) {
        QTest::addRow("abnormal \"%s\"", example[0])
            << rfcBase << QString::fromLatin1(example[0]) << QString::fromLatin1(example[1]);
    }

    // A base without a path merges as if it were "/".
    QTest::newRow("base without path") << "http://a" << "g" << "http://a/g";
    QTest::newRow("base without path, query") << "http://a" << "?y" << "http://a?y";
    // The reference's characters are kept as they are.
    QTest::newRow("no re-encoding") << "http://a/b/" << "C D/%41?%x" << "http://a/b/C D/%41?%x";
    QTest::newRow("https base") << "https://a/b/c" << "../d" << "https://a/d";
}

void TestLinkExtractor::resolvesReferences()
{
    QFETCH(QString, base);
    QFETCH(QString, reference);
    QFETCH(QString, target);

    QCOMPARE(resolveReference(base, reference), target);
}

// The macro supplies a main that runs every test slot without creating an application object; the
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestLinkExtractor)
#include "tst_linkextractor.moc"
