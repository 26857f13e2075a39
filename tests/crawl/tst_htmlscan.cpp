/*
 * Tests the HTML scanner and the page readers with data-driven Qt Test slots: each X_data slot
 * adds named rows of input and expected output, and Qt Test runs X once per row, with QFETCH
 * taking that row's values. scanHtml takes raw bytes and a header charset and returns an HtmlPage
 * holding the links, base href, robots meta and canonical; scanHtmlText takes text already decoded
 * and can also fill in the visible text. The rows cover attribute syntax, markup that hides links,
 * character references, charset choice, huge inputs, visible text and the two fingerprints, which
 * are checked against readPage and readPageWithTextFingerprint.
 */
#include "crawl/contentfingerprint.h"
#include "crawl/htmlscan.h"
#include "crawl/linkextractor.h"

#include <QTest>

// Qt Test runs the private slots in declaration order, and a slot named X_data supplies the rows
// for X.
class TestHtmlScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void links_data();
    void links();
    void references_data();
    void references();
    void headElements_data();
    void headElements();
    void decoding_data();
    void decoding();
    void boundedInput_data();
    void boundedInput();
    void visibleText_data();
    void visibleText();
    void fingerprintOfWhatAReaderSees_data();
    void fingerprintOfWhatAReaderSees();
    void fingerprintTakenWithTheLinks_data();
    void fingerprintTakenWithTheLinks();
};

namespace {

// The links as "href", or "nofollow href".
QStringList linkTexts(const HtmlPage &page)
{
    // Folds the nofollow flag into the string so one QStringList comparison checks href and flag
    // together, in page order; <a rel=nofollow href=x> gives "nofollow x".
    QStringList texts;
    for (const HtmlLink &link : page.links)
        texts.append(link.nofollow ? QLatin1String("nofollow ") + link.href : link.href);
    return texts;
}

QByteArray repeated(const QByteArray &piece, int times)
{
    // Reserves the exact final size, piece.size() * times, before appending; repeated("ab", 3) is
    // "ababab", and times 0 gives an empty array.
    QByteArray bytes;
    bytes.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

} // namespace

void TestHtmlScan::links_data()
{
    // Each row is an HTML fragment and the links expected from it, in page order.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("links");

    // Rows expecting after put a real link behind the markup under test, showing both that the
    // link inside is hidden and that scanning resumes past it.
    const QStringList x{QStringLiteral("x")};
    const QStringList after{QStringLiteral("after")};

    QTest::newRow("double quotes") << QByteArray("<a href=\"x\">") << x;
    QTest::newRow("single quotes") << QByteArray("<a href='x'>") << x;
    QTest::newRow("no quotes") << QByteArray("<a href=x>") << x;
    QTest::newRow("no quotes, then another attribute") << QByteArray("<a href=x title=y>") << x;
    // An unquoted value keeps its trailing slash: the href is dir/, not dir followed by a
    // self-closing slash.
    QTest::newRow("no quotes, slash kept") << QByteArray("<a href=dir/>")
                                           << QStringList{QStringLiteral("dir/")};
    QTest::newRow("capitals") << QByteArray("<A HREF=\"x\">") << x;
    QTest::newRow("mixed case") << QByteArray("<aReA hReF=x>") << x;
    QTest::newRow("blanks around =") << QByteArray("<a href = \"x\">") << x;
    QTest::newRow("line breaks and tabs around =") << QByteArray("<a\nhref\t=\r\n'x'\n>") << x;
    QTest::newRow("slash between attributes") << QByteArray("<a/href=\"x\">") << x;
    QTest::newRow("other attributes first") << QByteArray("<a class=\"nav\" id=n href=\"x\">") << x;
    // A quoted value is read whole, so a '>' inside it does not end the tag.
    QTest::newRow("> inside a quoted value") << QByteArray("<a title=\"a>b\" href=\"x\">") << x;
    QTest::newRow("quote of the other kind inside") << QByteArray("<a href='say\"x\"'>")
                                                    << QStringList{QStringLiteral("say\"x\"")};
    QTest::newRow("area") << QByteArray("<map><area shape=rect href=\"x\"></map>") << x;
    QTest::newRow("blanks kept in the value") << QByteArray("<a href=\" x \">")
                                              << QStringList{QStringLiteral(" x ")};
    // An empty or missing value still makes a link, with an empty href.
    QTest::newRow("empty value") << QByteArray("<a href=\"\">") << QStringList{QString()};
    QTest::newRow("no value") << QByteArray("<a href>") << QStringList{QString()};
    // Of two href attributes, in whatever case, only the first counts.
    QTest::newRow("first of two hrefs") << QByteArray("<a href=\"x\" HREF=\"y\">") << x;
    QTest::newRow("page order, repeats kept")
        << QByteArray("<a href=b><p><a href=a></a><area href=b>")
        << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")};
    // A nested anchor is not dropped: both links are read.
    QTest::newRow("nested anchors") << QByteArray("<a href=one><a href=two></a></a>")
                                    << QStringList{QStringLiteral("one"), QStringLiteral("two")};
    QTest::newRow("svg anchor") << QByteArray("<svg><a href=\"x\"><rect/></a></svg>") << x;

    // Not links.
    QTest::newRow("no href") << QByteArray("<a name=x id=y>x</a>") << QStringList();
    // Attribute names match only whole: data-href and hrefs are not href.
    QTest::newRow("longer attribute name") << QByteArray("<a data-href=\"x\" hrefs=y>") << QStringList();
    // Only a and area give links, and the tag name must match whole, so abbr and base2 do not
    // count.
    QTest::newRow("other elements") << QByteArray("<link href=s.css><img src=i.png><abbr href=x><base2 href=x>")
                                    << QStringList();
    QTest::newRow("href=\" in text") << QByteArray("<p>write href=\"x\" to link</p>") << QStringList();
    // &lt; in text is decoded as text, never read as markup.
    QTest::newRow("escaped markup") << QByteArray("<p>&lt;a href=\"x\"&gt;</p><a href=after>") << after;
    // Attributes on an end tag are ignored.
    QTest::newRow("end tag") << QByteArray("</a href=x><a href=after>") << after;
    QTest::newRow("comment") << QByteArray("<!-- <a href=\"x\"> --><a href=after>") << after;
    // Inner "--" and extra dashes before the end do not close the comment; "--->" does.
    QTest::newRow("comment with dashes") << QByteArray("<!-- a -- b <a href=x> ---><a href=after>") << after;
    QTest::newRow("comment closed by --!>") << QByteArray("<!-- <a href=x> --!><a href=after>") << after;
    // <!--> and <!---> each close at once, so the link after them is read and the later "-->" is
    // plain text.
    QTest::newRow("empty comment <!-->") << QByteArray("<!--><a href=after>-->") << after;
    QTest::newRow("empty comment <!--->") << QByteArray("<!---><a href=after>-->") << after;
    // An unclosed comment hides the rest of the page, but links before it stay.
    QTest::newRow("comment never closed") << QByteArray("<a href=after><!-- <a href=x>") << after;
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><a href=after>") << after;
    // The first '>' here is the one ending the inner <a href=x, so that anchor never opens and "
    // ]]>" is left as text.
    QTest::newRow("CDATA outside svg") << QByteArray("<![CDATA[ <a href=x> ]]><a href=after>") << after;
    // "<?" opens a comment that the first ">" closes, as "<![CDATA[" does outside svg.
    QTest::newRow("processing instruction") << QByteArray("<?php echo '<a href=x>' ?><a href=after>") << after;
    // Script content is raw text, so markup inside a string is never read as a link.
    QTest::newRow("script") << QByteArray("<script>document.write('<a href=\"x\">')</script><a href=after>")
                            << after;
    // The end tag matches in any case and may have blanks before its '>'.
    QTest::newRow("script, end tag in capitals")
        << QByteArray("<script type=module>'<a href=x>'</SCRIPT ><a href=after>") << after;
    // "</scripts" does not close the script: the name must end right after "script".
    QTest::newRow("script, a longer end tag name")
        << QByteArray("<script>'</scripts><a href=x>'</script><a href=after>") << after;
    // An unclosed script hides the rest of the page.
    QTest::newRow("script never closed") << QByteArray("<a href=after><script><a href=x>") << after;
    // style, textarea, title, xmp, iframe, noembed and noframes likewise hold raw text until their
    // own end tag.
    QTest::newRow("style") << QByteArray("<style>a[href=\"x\"]{}</style><a href=after>") << after;
    QTest::newRow("textarea") << QByteArray("<textarea><p><a href=\"x\"></p></textarea><a href=after>") << after;
    QTest::newRow("title") << QByteArray("<title><a href=x></title><a href=after>") << after;
    QTest::newRow("xmp") << QByteArray("<xmp><a href=x></xmp><a href=after>") << after;
    QTest::newRow("iframe") << QByteArray("<iframe><a href=x></iframe><a href=after>") << after;
    QTest::newRow("noembed") << QByteArray("<noembed><a href=x></noembed><a href=after>") << after;
    QTest::newRow("noframes") << QByteArray("<noframes><a href=x></noframes><a href=after>") << after;
    // plaintext never ends, not even at its own end tag, so the later link is text.
    QTest::newRow("plaintext") << QByteArray("<a href=after><plaintext></plaintext><a href=x>") << after;
    // A template's content is skipped; nested templates are counted, so an inner end tag does not
    // end the outer one, and an end tag with no open template is ignored.
    QTest::newRow("template") << QByteArray("<template><a href=\"x\"></template><a href=after>") << after;
    QTest::newRow("nested templates")
        << QByteArray("<template><template></template><a href=x></template><a href=after>") << after;
    QTest::newRow("template end tag alone") << QByteArray("</template><a href=after>") << after;
    // noscript, unlike the raw-text elements above, is read as markup.
    QTest::newRow("noscript is read") << QByteArray("<noscript><a href=x></noscript>") << x;

    // HTML drops a tag the text ends in.
    QTest::newRow("text ends in the tag") << QByteArray("<a href=after><a href=x") << after;
    QTest::newRow("text ends in the value") << QByteArray("<a href=after><a href=\"x>") << after;
    QTest::newRow("text ends after =") << QByteArray("<a href=after><a href=") << after;
    // A '<' not followed by a tag name is kept as text.
    QTest::newRow("a lone <") << QByteArray("1 < 2 <a href=after> <") << after;

    QTest::newRow("rel=nofollow") << QByteArray("<a rel=nofollow href=x>")
                                  << QStringList{QStringLiteral("nofollow x")};
    // rel is split on blanks, tabs included, and the token nofollow matches in any case.
    QTest::newRow("nofollow among tokens, any case")
        << QByteArray("<a href=x rel=\"external\tNoFollow noopener\">")
        << QStringList{QStringLiteral("nofollow x")};
    QTest::newRow("nofollow on area") << QByteArray("<area href=x rel=nofollow>")
                                      << QStringList{QStringLiteral("nofollow x")};
    // Only the whole token counts: nofollowed and no-follow do not.
    QTest::newRow("not the token nofollow") << QByteArray("<a href=x rel=\"nofollowed no-follow\">") << x;
}

void TestHtmlScan::links()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, links);

    // Scans with an empty header charset, so the bytes alone decide their decoding.
    QCOMPARE(linkTexts(scanHtml(html, QString())), links);
}

void TestHtmlScan::references_data()
{
    // Each value goes inside a double-quoted href; decoded is the href expected once character
    // references are resolved.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("&amp;") << "?a=1&amp;b=2" << "?a=1&b=2";
    QTest::newRow("decimal") << "?a=1&#38;b=2" << "?a=1&b=2";
    QTest::newRow("hexadecimal") << "?a=1&#x26;b=2&#X26;c" << "?a=1&b=2&c";
    // Leading zeros do not change the number: 0000038 is 38, the code of '&'.
    QTest::newRow("leading zeros") << "&#0000038;" << "&";
    QTest::newRow("named, Latin-1") << "/caf&eacute;" << QStringLiteral("/caf\u00E9");
    QTest::newRow("named, beyond Latin-1") << "/&euro;&hellip;" << QStringLiteral("/\u20AC\u2026");
    QTest::newRow("quote and apostrophe") << "&quot;&apos;&lt;&gt;" << "\"'<>";
    QTest::newRow("beyond the basic plane") << "/&#x1F600;" << QStringLiteral("/\U0001F600");
    // A numeric reference ends at the first character that cannot be a digit, even without ';':
    // &#38 then b gives &b.
    QTest::newRow("numeric without ;") << "/&#38b" << "/&b";
    // A legacy name such as amp or copy without ';' is decoded at the end or before '/', but left
    // as written before '=' or a letter.
    QTest::newRow("&amp without ; at the end") << "?a&amp" << "?a&";
    QTest::newRow("&amp without ; before /") << "?a&amp/b" << "?a&/b";
    QTest::newRow("old name before =") << "?a=1&copy=2" << "?a=1&copy=2";
    QTest::newRow("old name before a letter") << "?a=1&ampb=2" << "?a=1&ampb=2";
    // euro and apos are not among the names allowed without ';', so without it they stay as
    // written.
    QTest::newRow("newer name needs ;") << "?x&euro" << "?x&euro";
    QTest::newRow("apos needs ;") << "?x&apos" << "?x&apos";
    // Unknown and overlong names are kept as written, ';' included.
    QTest::newRow("unknown name") << "?a&zork;b" << "?a&zork;b";
    QTest::newRow("too long for a name") << "?a&thetasyms;" << "?a&thetasyms;";
    QTest::newRow("lone &") << "a & b&" << "a & b&";
    QTest::newRow("&# without digits") << "&#;&#x;&#xg;" << "&#;&#x;&#xg;";
    // Zero, a surrogate code point and anything past U+10FFFF, even a decimal number too long for
    // any integer, each become U+FFFD.
    QTest::newRow("zero") << "&#0;" << QStringLiteral("\uFFFD");
    QTest::newRow("surrogate") << "&#xD800;" << QStringLiteral("\uFFFD");
    QTest::newRow("past U+10FFFF") << "&#x110000;&#99999999999999999999;" << QStringLiteral("\uFFFD\uFFFD");
}

// Wraps the value in an href and scans it with scanHtmlText, so only reference decoding is tested,
// with no byte decoding in between.
void TestHtmlScan::references()
{
    QFETCH(QString, value);
    QFETCH(QString, decoded);

    const QString html = QStringLiteral("<a href=\"") + value + QStringLiteral("\">");
    QCOMPARE(linkTexts(scanHtmlText(html)), QStringList{decoded});
}

void TestHtmlScan::headElements_data()
{
    // The expected base href, robots meta and canonical, each empty when the page gives none.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("baseHref");
    QTest::addColumn<QString>("metaRobots");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("none") << QByteArray("<html><head><title>t</title></head><body><a href=x></body>")
                          << "" << "" << "";
    // The base href comes back as written, not resolved against anything.
    QTest::newRow("base") << QByteArray("<head><base href=\"/docs/\" target=_top></head>") << "/docs/" << ""
                          << "";
    // Only the first base carrying an href counts; a base without one is passed over, not taken as
    // empty.
    QTest::newRow("first base only") << QByteArray("<BASE HREF=/one/><base href=/two/>") << "/one/" << ""
                                     << "";
    QTest::newRow("base without href passed over")
        << QByteArray("<base target=_blank><base href=/two/>") << "/two/" << "" << "";
    // A base inside a template is not read.
    QTest::newRow("base in a template") << QByteArray("<template><base href=/t/></template>") << "" << ""
                                        << "";
    // References in the base href are decoded.
    QTest::newRow("base with a reference") << QByteArray("<base href=\"/a&amp;b/\">") << "/a&b/" << ""
                                           << "";

    QTest::newRow("meta robots") << QByteArray("<meta name=\"robots\" content=\"noindex, nofollow\">") << ""
                                 << "noindex, nofollow" << "";
    // The names robots and cartolle both count, in any case.
    QTest::newRow("meta cartolle, name in capitals")
        << QByteArray("<meta name=CARTOLLE content=noindex>") << "" << "noindex" << "";
    // Every robots or cartolle meta adds its content, trimmed, joined with "," in page order; the
    // name is trimmed before matching, and other names are passed over.
    QTest::newRow("every robots meta, joined")
        << QByteArray("<meta name=robots content=noindex><meta name=description content=x>"
                      "<meta content=' nofollow ' name=' Robots '><meta name=cartolle content=none>")
        << "" << "noindex,nofollow,none" << "";
    // A missing or empty content adds nothing.
    QTest::newRow("meta without content") << QByteArray("<meta name=robots><meta name=robots content=\"\">")
                                          << "" << "" << "";
    // Only the name attribute counts: googlebot, and robots given as http-equiv, are ignored.
    QTest::newRow("other meta names") << QByteArray("<meta name=googlebot content=noindex><meta "
                                                    "http-equiv=robots content=noindex>")
                                      << "" << "" << "";
    QTest::newRow("meta robots in a comment") << QByteArray("<!-- <meta name=robots content=noindex> -->")
                                              << "" << "" << "";

    // The canonical href is kept unresolved, whether a full URL or relative.
    QTest::newRow("canonical") << QByteArray("<link rel=\"canonical\" href=\"https://h.example/a\">") << ""
                               << "" << "https://h.example/a";
    // rel is a token list matched in any case.
    QTest::newRow("canonical among rel tokens, capitals")
        << QByteArray("<LINK REL=\"alternate Canonical\" HREF=/b>") << "" << "" << "/b";
    // Only the first canonical carrying an href counts, and one without an href is passed over.
    QTest::newRow("first canonical only") << QByteArray("<link rel=canonical href=/one><link rel=canonical "
                                                        "href=/two>")
                                          << "" << "" << "/one";
    QTest::newRow("canonical without href passed over")
        << QByteArray("<link rel=canonical><link rel=canonical href=/two>") << "" << "" << "/two";
    // stylesheet and the near-miss canonicals are not canonical.
    QTest::newRow("other link rel") << QByteArray("<link rel=stylesheet href=s.css><link rel=canonicals "
                                                  "href=/x>")
                                    << "" << "" << "";
    // All three come from one scan, alongside the ordinary link.
    QTest::newRow("all three") << QByteArray("<base href=/b/><meta name=robots content=noindex><link "
                                             "rel=canonical href=c><a href=x>")
                               << "/b/" << "noindex" << "c";
}

void TestHtmlScan::headElements()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, baseHref);
    QFETCH(QString, metaRobots);
    QFETCH(QString, canonical);

    const HtmlPage page = scanHtml(html, QString());
    QCOMPARE(page.baseHref, baseHref);
    QCOMPARE(page.metaRobots, metaRobots);
    QCOMPARE(page.canonical, canonical);
}

void TestHtmlScan::decoding_data()
{
    // Each row gives the body bytes, the charset from the HTTP header (empty when none) and the
    // href expected after decoding.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("headerCharset");
    QTest::addColumn<QString>("href");

    const QString eAcute = QStringLiteral("/caf\u00E9");
    // The same é as the single Latin-1 byte 0xE9 and as the UTF-8 pair C3 A9; each row built on
    // them should give eAcute.
    const QByteArray latin1Link("<a href=\"/caf\xE9\">");
    const QByteArray utf8Link("<a href=\"/caf\xC3\xA9\">");

    // With no declared charset, valid UTF-8 is read as UTF-8 and anything else as windows-1252,
    // where 0x80 is the euro sign.
    QTest::newRow("UTF-8 by default") << utf8Link << "" << eAcute;
    QTest::newRow("not UTF-8: windows-1252") << latin1Link << "" << eAcute;
    QTest::newRow("windows-1252 names 0x80") << QByteArray("<a href=\"/\x80\xE9\">") << ""
                                             << QStringLiteral("/\u20AC\u00E9");
    // iso-8859-1 is read as windows-1252, so 0x80 becomes the euro sign rather than a control
    // character.
    QTest::newRow("header iso-8859-1") << latin1Link << "iso-8859-1" << eAcute;
    QTest::newRow("header ISO-8859-1 read as windows-1252")
        << QByteArray("<a href=\"/\x80\">") << "ISO-8859-1" << QStringLiteral("/\u20AC");
    QTest::newRow("header utf-8") << utf8Link << "utf-8" << eAcute;
    // A header utf-8 is obeyed even when the bytes are not UTF-8: the lone 0xE9 becomes U+FFFD.
    QTest::newRow("header utf-8, bytes not UTF-8") << latin1Link << "utf-8" << QStringLiteral("/caf\uFFFD");
    QTest::newRow("header iso-8859-15") << QByteArray("<a href=\"/\xA4\">") << "iso-8859-15"
                                        << QStringLiteral("/\u20AC");
    QTest::newRow("header shift_jis") << QByteArray("<a href=\"/\x93\xFA\x96\x7B\">") << "shift_jis"
                                      << QStringLiteral("/\u65E5\u672C");
    // With no header charset, a meta charset decides, as does a Content-Type given by http-equiv,
    // in either attribute order.
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"iso-8859-1\">") + latin1Link << "" << eAcute;
    QTest::newRow("meta charset, unquoted, capitals")
        << QByteArray("<META CHARSET=ISO-8859-1>") + latin1Link << "" << eAcute;
    QTest::newRow("meta http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">") + latin1Link
        << "" << eAcute;
    QTest::newRow("meta http-equiv, content first")
        << QByteArray("<meta content='text/html;charset=iso-8859-1' http-equiv=content-type>") + latin1Link << ""
        << eAcute;
    QTest::newRow("meta utf-8 on UTF-8") << QByteArray("<meta charset=utf-8>") + utf8Link << "" << eAcute;
    // A meta naming utf-16 gives UTF-8.
    QTest::newRow("meta utf-16 read as UTF-8") << QByteArray("<meta charset=utf-16>") + utf8Link << ""
                                               << eAcute;
    // The header charset wins over the meta.
    QTest::newRow("header before meta") << QByteArray("<meta charset=utf-8>") + latin1Link << "iso-8859-1"
                                        << eAcute;
    // An unknown label is skipped and the next source decides: the meta after an unknown header,
    // UTF-8 after an unknown meta.
    QTest::newRow("unknown header charset, then meta")
        << QByteArray("<meta charset=iso-8859-1>") + latin1Link << "no-such-charset" << eAcute;
    QTest::newRow("unknown meta charset, then UTF-8")
        << QByteArray("<meta charset=no-such-charset>") + utf8Link << "" << eAcute;
    // A UTF-8 byte order mark wins even over the header.
    QTest::newRow("byte order mark before the header")
        << QByteArray("\xEF\xBB\xBF") + utf8Link << "iso-8859-1" << eAcute;
    // A meta inside a comment is not read.
    QTest::newRow("meta in a comment ignored")
        << QByteArray("<!-- <meta charset=utf-8> -->") + latin1Link << "" << eAcute;
    // Only the first 1024 bytes are searched for a meta: here it starts at byte 1024, so 0xA4
    // falls back to windows-1252 as U+00A4; in the next row the 26-byte meta runs from byte 990 to
    // 1016, so iso-8859-15 gives the euro sign.
    QTest::newRow("meta past 1024 bytes ignored")
        << QByteArray(1024, ' ') + "<meta charset=iso-8859-15><a href=\"/\xA4\">" << ""
        << QStringLiteral("/\u00A4");
    QTest::newRow("meta within 1024 bytes")
        << QByteArray(990, ' ') + "<meta charset=iso-8859-15><a href=\"/\xA4\">" << ""
        << QStringLiteral("/\u20AC");
}

void TestHtmlScan::decoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, headerCharset);
    QFETCH(QString, href);

    // Each row's body is expected to give exactly one link.
    QCOMPARE(linkTexts(scanHtml(body, headerCharset)), QStringList{href});
}

void TestHtmlScan::boundedInput_data()
{
    // The page is head, then piece repeated, then tail: the large pages are
    // made in the test itself, one at a time.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("times");
    QTest::addColumn<QByteArray>("tail");
    // count is the number of links expected; first and last are the hrefs at the two ends of the
    // list.
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // 15 MiB, the size at which the crawl test expects answers to be cut, so each huge row is as
    // large as a capped answer can be.
    constexpr int fifteenMiB = 15 * 1024 * 1024;

    // 100,000 levels of open div and b, then 100,000 end tags for elements never opened: all three
    // links are still read, /deep beneath the whole nesting.
    QTest::newRow("100,000 nested elements, then as many stray end tags")
        << "<a href=/first>" + repeated("<div><b>", 100000) + "<a href=/deep>" << QByteArray("</i></span>")
        << 100000 << QByteArray("<a href=/last>") << qsizetype(3) << "/first" << "/last";
    // /inside is content of the innermost template and so skipped; only once all 100,000 end tags
    // close the nesting is /last read, giving one link in all.
    QTest::newRow("100,000 nested templates")
        << repeated("<template>", 100000) + "<a href=/inside>" << QByteArray("</template>") << 100000
        << QByteArray("<a href=/last>") << qsizetype(1) << "/last" << "/last";
    QByteArray attributes("<a ");
    // One tag with 200,000 distinct attributes, data-a0="0" to data-a199999="199999"; times 0
    // means head and tail alone make the page.
    for (int i = 0; i < 200000; ++i)
        attributes += "data-a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\" ";
    QTest::newRow("200,000 different attributes on one tag, href last")
        << attributes << QByteArray() << 0 << QByteArray("href=/last>") << qsizetype(1) << "/last" << "/last";
    // Among 200,000 hrefs on one tag the first wins, and the repeats neither add links nor replace
    // it.
    QTest::newRow("200,000 attributes on one tag, href first and repeated")
        << QByteArray("<a href=/first ") << QByteArray("href=/again ") << 200000
        << QByteArray("><a href=/last>") << qsizetype(2) << "/first" << "/last";

    const QByteArray link("<p>text <a href=\"/page.html\">link</a></p>\n");
    // Integer division fits as many whole link lines as 15 MiB holds; each gives one link, and
    // /first and /last add two more.
    QTest::newRow("15 MiB of links") << QByteArray("<a href=/first>") << link << int(fifteenMiB / link.size())
                                     << QByteArray("<a href=/last>") << qsizetype(fifteenMiB / link.size() + 2)
                                     << "/first" << "/last";
    // A 15 MiB title value before the href does not hide it.
    QTest::newRow("15 MiB attribute value")
        << QByteArray("<a title=\"") << QByteArray("x") << fifteenMiB
        << QByteArray("\" href=/in><a href=/last>") << qsizetype(2) << "/in" << "/last";
    // The 15 MiB href comes back whole, with no length cut in the scanner.
    QTest::newRow("15 MiB href") << QByteArray("<a href=\"/") << QByteArray("x") << fifteenMiB
                                 << QByteArray("\"><a href=/last>") << qsizetype(2)
                                 << QLatin1Char('/') + QString(fifteenMiB, QLatin1Char('x')) << "/last";
    // Each 13-byte piece starts and ends with one dash, so two pieces meet as "--<", which does
    // not close the comment; only the tail's "-->" does, and the anchors inside stay hidden.
    QTest::newRow("15 MiB comment") << QByteArray("<!--") << QByteArray("-<a href=/x>-") << fifteenMiB / 13
                                    << QByteArray("--><a href=/last>") << qsizetype(1) << "/last" << "/last";
    // Each 19-byte piece holds "</scrip", one letter short of closing the script, so the script
    // runs on to the tail.
    QTest::newRow("15 MiB script") << QByteArray("<script>") << QByteArray("</scrip <a href=/x>")
                                   << fifteenMiB / 19 << QByteArray("</script><a href=/last>") << qsizetype(1)
                                   << "/last" << "/last";
    // Each 16-byte piece decodes to the 8 characters "&zork;&&": the unknown name stays, while
    // &amp; and &#38; each become &.
    QTest::newRow("15 MiB of references")
        << QByteArray("<a href=\"") << QByteArray("&zork;&amp;&#38;") << fifteenMiB / 16
        << QByteArray("\"><a href=/last>") << qsizetype(2)
        << QString::fromLatin1(repeated("&zork;&&", fifteenMiB / 16)) << "/last";
    // The 3-byte "<a " pieces leave the page ending inside an open tag, which is dropped, so only
    // /first counts.
    QTest::newRow("15 MiB of unclosed tags") << QByteArray("<a href=/first>") << QByteArray("<a ")
                                             << fifteenMiB / 3 << QByteArray() << qsizetype(1) << "/first"
                                             << "/first";
    // 15 MiB of '<' before the link, none starting a tag.
    QTest::newRow("15 MiB of <") << QByteArray() << QByteArray("<") << fifteenMiB << QByteArray("<a href=/last>")
                                 << qsizetype(1) << "/last" << "/last";
}

void TestHtmlScan::boundedInput()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    QFETCH(int, times);
    QFETCH(QByteArray, tail);
    QFETCH(qsizetype, count);
    QFETCH(QString, first);
    QFETCH(QString, last);

    // Only the count and the two ends are compared, not the long lists between.
    const HtmlPage page = scanHtml(head + repeated(piece, times) + tail, QString());
    QCOMPARE(page.links.size(), count);
    QCOMPARE(page.links.front().href, first);
    QCOMPARE(page.links.back().href, last);
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestHtmlScan)
#include "tst_htmlscan.moc"

void TestHtmlScan::visibleText_data()
{
    // Each row is decoded HTML text and the visible text expected from it.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // Runs of blanks fold to one space and the ends are trimmed.
    QTest::newRow("markup left out, blanks folded")
        << "<html>\n <body class=x>\n  <h1>Hello,\t<b>world</b></h1>\n<p>Bye.</p></body></html>\n"
        << "Hello, world Bye.";
    // Dropped elements leave no blank behind: a and c join as "ac".
    QTest::newRow("scripts, styles and comments left out")
        << "<p>a</p><script>var t = \"<p>no</p>\";</script><style>p{}</style><!-- b --><p>c</p>" << "ac";
    // title and textarea content is read as text, not as markup.
    QTest::newRow("title and textarea read") << "<title>T</title><textarea>x < y</textarea>" << "Tx < y";
    QTest::newRow("references decoded") << "<p>caf&eacute; &amp; &#x41;&#66;</p>" << "caf\u00e9 & AB";
    QTest::newRow("template left out") << "<p>a</p><template><p>b</p></template><p>c</p>" << "ac";
    QTest::newRow("a stray < kept") << "<p>1 < 2</p>" << "1 < 2";
    // After plaintext everything, markup included, is text.
    QTest::newRow("plaintext runs to the end") << "a<plaintext><b>b" << "a<b>b";
    QTest::newRow("nothing to read") << "<img src=x><br>" << "";
    QTest::newRow("only blanks") << " \n\t <p> </p>\r\n" << "";
    // &nbsp; and a literal U+00A0 count as blanks and fold with the space beside them.
    QTest::newRow("a no-break space is a blank") << "<p>a&nbsp;b\u00a0 c</p>" << "a b c";
    // References at the very end are decoded, &amp without ';' included.
    QTest::newRow("references at the very end")
        << "&lt;&#x1F600;&amp" << "<\U0001F600&";
    // The text of a tag cut off by the end is dropped.
    QTest::newRow("text of a cut tag dropped") << "<p>a</p> b <a href=\"x" << "a b";
}

void TestHtmlScan::visibleText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // The leading :: names the free function; inside this slot plain visibleText would mean the
    // slot itself.
    QCOMPARE(::visibleText(html), text);
    // The same text read with the links, in one pass.
    QString withLinks;
    // Passing a QString pointer asks scanHtmlText for the visible text as well; the links must
    // match those from a scan without it, and the text must match ::visibleText.
    QCOMPARE(linkTexts(scanHtmlText(html, &withLinks)), linkTexts(scanHtmlText(html)));
    QCOMPARE(withLinks, text);
}

void TestHtmlScan::fingerprintOfWhatAReaderSees_data()
{
    // before and after are whole HTTP answers; same says whether their fingerprints should be
    // equal.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("same");

    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    const QByteArray page = head + "<p class=a id=b>Text <a href=/x>link</a></p><script>t='1'</script>";
    // Script content, attribute order, blanks, comments and link targets do not change the
    // fingerprint; an edited word does.
    QTest::newRow("a rotating script token") << page << head + "<p class=a id=b>Text <a href=/x>link</a></p><script>t='2'</script>" << true;
    QTest::newRow("attributes reordered") << page << head + "<p id=b class=a>Text <a href=/x>link</a></p><script>t='1'</script>" << true;
    QTest::newRow("blanks and a comment") << page << head + "<p class=a id=b>\n  Text   <a href=/x>link</a>\n</p><!-- 1 --><script>t='1'</script>" << true;
    QTest::newRow("another link target") << page << head + "<p class=a id=b>Text <a href=/y>link</a></p><script>t='1'</script>" << true;
    QTest::newRow("a word edited") << page << head + "<p class=a id=b>Texts <a href=/x>link</a></p><script>t='1'</script>" << false;
    // The same text sent in UTF-8 and in ISO-8859-1 has one fingerprint, so the bytes are decoded
    // before it is taken.
    QTest::newRow("another charset, same text") << head + "<p>caf\xc3\xa9</p>"
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n<p>caf\xe9</p>") << true;
}

void TestHtmlScan::fingerprintOfWhatAReaderSees()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, same);
    // Only equality of the two fingerprints is checked, never their values.
    QCOMPARE(contentFingerprint(before) == contentFingerprint(after), same);
}

void TestHtmlScan::fingerprintTakenWithTheLinks_data()
{
    // answer is a whole HTTP answer; page says whether a text fingerprint is expected for it.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("page");

    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    // The rows up to a big page are pages full of markup the scanner treats specially; the rows
    // from noindex on must get no text fingerprint.
    QTest::newRow("scripts and styles")
        << head + "<p>a <a href=/x>x</a></p><script>var s = \"<a href=/no>no</a>\";</script><style>p{}</style>z"
        << true;
    QTest::newRow("comments")
        << head + "<!-- <a href=/c>c</a> --><p>t</p><!--> u <!---> v <!-- -- --!> w <!-- never closed <a href=/n>"
        << true;
    QTest::newRow("templates, nested and stray")
        << head + "</template>a<template><p>t<template>u</template>v</template><p>w</p></template></template>"
                  "<a href=/y>y</a><template>open"
        << true;
    QTest::newRow("references in text and links")
        << head + "<p>caf&eacute; &amp;&amp &copy=2 &#x1F600; &#0; &#xD800; &bogus; &</p>"
                  "<a href=\"/a?b=1&amp;c=2\">&lt;x&gt;</a>"
        << true;
    QTest::newRow("title and textarea")
        << head + "<title>Ti&amp;tle <b> </title><textarea><a href=/t>t</a>  x</textarea><TITLE>again"
        << true;
    QTest::newRow("plaintext") << head + "<p>a</p><plaintext><a href=/p>p</a> &amp;" << true;
    QTest::newRow("upper-case tags and blanks")
        << head + "<P>A\t\n <A HREF=/u>U</A>&nbsp;x\r\n</P>\f<?pi?><!DOCTYPE x>< b" << true;
    QTest::newRow("a tag cut at the end") << head + "<p>a</p> b <a href=\"/x" << true;
    QTest::newRow("a meta charset")
        << head + "<meta charset=windows-1252><p>caf\xe9 \x80 \x93q\x94</p>" << true;
    QTest::newRow("a header charset")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n<p>caf\xe9</p>")
        << true;
    QTest::newRow("a byte order mark") << head + "\xEF\xBB\xBF<p>bom \xc3\xa9</p>" << true;
    QTest::newRow("not UTF-8") << head + "<p>\xff\xfe caf\xe9</p><a href=/\xe9>e</a>" << true;
    // sizeof counts the terminator, so subtracting 1 keeps the inner NULs and drops only that last
    // byte.
    const char withNul[] = "<p>a\0b</p><a href=/n\0ul>x\0</a>";
    QTest::newRow("NUL bytes") << head + QByteArray(withNul, sizeof withNul - 1) << true;
    QTest::newRow("nofollow in a meta")
        << head + "<meta name=robots content=nofollow><p>text</p><a href=/x>x</a>" << true;
    QTest::newRow("an empty body") << head << true;
    QTest::newRow("a big page")
        << head + repeated("<div class=c><a href=/x?a&amp;b>l&eacute;</a> text <!-- c --></div>\n", 400) << true;
    // A noindex meta, a canonical naming another page, a missing Content-Type, an error status and
    // a non-HTML type each give no text fingerprint.
    QTest::newRow("noindex") << head + "<meta name=robots content=noindex><p>t</p>" << false;
    QTest::newRow("a canonical elsewhere on the site")
        << head + "<link rel=canonical href=/other><p>t</p>" << false;
    QTest::newRow("no Content-Type") << QByteArray("HTTP/1.1 200 OK\r\n\r\n<p>x</p><a href=/x>x</a>") << false;
    QTest::newRow("a 404 page")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>gone</p>") << false;
    QTest::newRow("a PDF")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4") << false;
}

// Reading a page and taking its text fingerprint in the same pass reads the
// same page, and gives a page the fingerprint contentFingerprint gives it.
void TestHtmlScan::fingerprintTakenWithTheLinks()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, page);
    const LinkRules rules{QStringLiteral("site.example"), QString(), QStringLiteral("http://site.example/d/p.html")};
    // A fixed time, so both readings are given the same moment.
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

    const PageReading plain = readPage(answer, rules, FetchFailure::None, now);
    const PageReading taken = readPageWithTextFingerprint(answer, rules, FetchFailure::None, now);
    // Both readers must agree on outcome, links and the fingerprint field.
    QCOMPARE(taken.outcome, plain.outcome);
    QCOMPARE(taken.links, plain.links);
    QCOMPARE(taken.fingerprint, plain.fingerprint);
    // readPage sets no text fingerprint in any row; the other reader sets one for page rows only,
    // equal to contentFingerprint of the whole answer.
    QVERIFY(!plain.textFingerprint);
    QCOMPARE(taken.textFingerprint.has_value(), page);
    if (page)
        QCOMPARE(*taken.textFingerprint, contentFingerprint(answer));
}
