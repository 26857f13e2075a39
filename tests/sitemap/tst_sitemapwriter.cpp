// The sitemap bytes, built from rows without a window.

#include "crawl/crawlrules.h"
#include "crawl/linkextractor.h"
#include "sitemap/schemacheck.h"
#include "sitemap/sitemapwriter.h"
#include "support/files.h"
#include "web/percentencoding.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets a QVector of candidates be a data column in selectsRealPagesOnce_data.
Q_DECLARE_METATYPE(SitemapCandidate)

namespace {

// The lines of a document, each without its line end; a document whose last
// line lacks the line end gets an empty line after it.
QList<QByteArray> linesOf(const QByteArray &document, const QByteArray &lineEnd = "\n")
{
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give a and b, while an empty
    // document gives one empty line.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = document.indexOf(lineEnd, start);
        if (end < 0) {
            lines.append(document.mid(start));
            break;
        }
        lines.append(document.mid(start, end - start));
        start = end + lineEnd.size();
        // Stops after a line end that closes the document, before an empty piece after it could be
        // appended.
        if (start == document.size())
            break;
    }
    return lines;
}

// The three element lines of a one-entry document: loc, changefreq, priority.
QList<QByteArray> entryLines(const SitemapEntry &entry)
{
    // A one-entry document has 9 lines: three head lines, five entry lines and the closing tag.
    // mid(4, 3) skips the url line at index 3; any other size gives an empty list, which the
    // callers' size check of 3 reports.
    const QList<QByteArray> lines = linesOf(sitemapDocument({entry}, "\n"));
    return lines.size() == 9 ? lines.mid(4, 3) : QList<QByteArray>();
}

QString fromUtf16(std::u16string_view text)
{
    // char16_t and QChar are both 16 bits, so this keeps lone surrogates and noncharacters exactly
    // as written, which the escaping tests need.
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Invalid sequences set hasError; the text must also encode back to the same bytes, so nothing
    // was dropped or replaced in decoding.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError() && text.toUtf8() == bytes;
}

// 24 characters; most expected addresses append their rest to it.
const char site[] = "http://www.site.example/";

QString onSite(const QString &rest)
{
    return QLatin1String(site) + rest;
}

} // namespace

// Lets a QVector of entries be the data column of crawlShapedTablesPassTheSchema_data.
Q_DECLARE_METATYPE(SitemapEntry)

class TestSitemapWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneRowIsTheGoldenFile();
    void lineEndIsTheGivenOne();
    void linesFollowTheRows_data();
    void linesFollowTheRows();
    void locElement_data();
    void locElement();
    void addressBeforeEscaping_data();
    void addressBeforeEscaping();
    void changefreqElement_data();
    void changefreqElement();
    void priorityElement_data();
    void priorityElement();
    void xmlEscaping_data();
    void xmlEscaping();
    void entryCellsAreEscaped_data();
    void entryCellsAreEscaped();
    void alwaysWellFormedUtf8_data();
    void alwaysWellFormedUtf8();
    void xmlSuffix_data();
    void xmlSuffix();
    void writesWholeOrNotAtAll_data();
    void writesWholeOrNotAtAll();
    void splitsIntoParts_data();
    void splitsIntoParts();
    void keepsOldFileWhenLastFlushFails();
    void selectsRealPagesOnce_data();
    void selectsRealPagesOnce();
    void countsWrittenAndLeftOut_data();
    void countsWrittenAndLeftOut();
    void crawlShapedTablesPassTheSchema_data();
    void crawlShapedTablesPassTheSchema();
};

void TestSitemapWriter::oneRowIsTheGoldenFile()
{
    // An empty result means the golden file could not be read, which would make the comparison
    // meaningless.
    const QByteArray golden = goldenFile("sitemap-one-row.xml");
    QVERIFY(!golden.isEmpty());

    // Written with the default line end, which the golden file matches byte for byte.
    const QByteArray document = sitemapDocument({{QStringLiteral("http://www.example.com"),
                                                  QStringLiteral("Weekly"), QStringLiteral("1")}});
    QCOMPARE(document, golden);
    // Three head lines, one five-line entry and the closing tag.
    QCOMPARE(linesOf(document).size(), 9);
    QVERIFY(document.endsWith("</urlset>\n"));
}

void TestSitemapWriter::lineEndIsTheGivenOne()
{
    const QVector<SitemapEntry> entries{{QStringLiteral("http://www.example.com"),
                                         QStringLiteral("Weekly"), QStringLiteral("1")}};
    QByteArray expected = goldenFile("sitemap-one-row.xml");
    QVERIFY(!expected.isEmpty());
    // The expected document is the golden one with every LF turned into CRLF.
    expected.replace("\n", "\r\n");

    const QByteArray document = sitemapDocument(entries, "\r\n");
    QCOMPARE(document, expected);
    QCOMPARE(linesOf(document, "\r\n").size(), 9);
    // Every LF belongs to a CRLF pair: no bare LF is written.
    QCOMPARE(document.count('\n'), document.count("\r\n"));
}

void TestSitemapWriter::linesFollowTheRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("seven") << 7;
}

void TestSitemapWriter::linesFollowTheRows()
{
    QFETCH(int, rows);
    QVector<SitemapEntry> entries;
    // Addresses and priorities depend on the row, so a misplaced entry shows: row 2 is page2 with
    // 0.88.
    for (int row = 0; row < rows; ++row)
        entries.append({onSite(QStringLiteral("page%1").arg(row)), QStringLiteral("Daily"),
                        QStringLiteral("0.%1").arg(90 - row)});

    const QByteArray document = sitemapDocument(entries, "\n");
    QVERIFY(document.endsWith('\n'));
    const QList<QByteArray> lines = linesOf(document);
    // Five lines per entry plus four frame lines: 0 rows give 4 lines, 7 rows give 39.
    QCOMPARE(lines.size(), 5 * rows + 4);

    const QList<QByteArray> golden = linesOf(goldenFile("sitemap-one-row.xml"));
    QCOMPARE(golden.size(), 9);
    // The three head lines do not depend on the entries and equal the golden file's.
    QCOMPARE(lines.mid(0, 3), golden.mid(0, 3));
    for (int row = 0; row < rows; ++row) {
        const QList<QByteArray> entry = lines.mid(3 + 5 * row, 5);
        QCOMPARE(entry.at(0), QByteArray("<url>"));
        QCOMPARE(entry.at(1), "<loc>" + QByteArray(site) + "page" + QByteArray::number(row) + "</loc>");
        // "Daily" is written in lower case.
        QCOMPARE(entry.at(2), QByteArray("<changefreq>daily</changefreq>"));
        QCOMPARE(entry.at(3), "<priority>0." + QByteArray::number(90 - row) + "</priority>");
        QCOMPARE(entry.at(4), QByteArray("</url>"));
    }
    QCOMPARE(lines.last(), QByteArray("</urlset>"));
}

void TestSitemapWriter::locElement_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("line");

    // Each row's expected line is the address wrapped in loc tags.
    auto row = [](const char *name, const QString &url, const QByteArray &loc) {
        QTest::newRow(name) << url << "<loc>" + loc + "</loc>";
    };
    const QByteArray s(site);

    row("plain", onSite(QStringLiteral("a/b.html?x=1")), s + "a/b.html?x=1");
    row("https", QStringLiteral("https://www.site.example/a"), "https://www.site.example/a");
    // The ampersand needs no percent-encoding; it becomes &amp; only in the XML escaping step.
    row("ampersand", onSite(QStringLiteral("?a=1&b=2")), s + "?a=1&amp;b=2");
    // RFC 3986 allows < > " nowhere in an address: they are percent-encoded.
    row("angle brackets", onSite(QStringLiteral("<b>x</b>")), s + "%3Cb%3Ex%3C/b%3E");
    // The double quote is percent-encoded, while the apostrophe stays in the address and is
    // written as &apos;.
    row("quotes", onSite(QStringLiteral("\"d\"'s'")), s + "%22d%22&apos;s&apos;");
    row("braces, bar, backslash, caret, backquote", onSite(QStringLiteral("{a}|\\^`")),
        s + "%7Ba%7D%7C%5C%5E%60");
    row("space", onSite(QStringLiteral("a b")), s + "a%20b");
    row("tab, CR and LF", onSite(QStringLiteral("a\tb\r\nc")), s + "a%09b%0D%0Ac");
    row("control characters", onSite(fromUtf16(u"\u0001x\u001Fy\u007F")), s + "%01x%1Fy%7F");
    // Characters up to U+00FF become one single-byte escape each, so é gives %E9.
    row("Latin-1 page e acute", onSite(fromUtf16(u"caf\u00E9")), s + "caf%E9");
    // UTF-8 bytes read as Latin-1 characters come back as the original UTF-8 escapes.
    row("UTF-8 page e acute", onSite(fromUtf16(u"caf\u00C3\u00A9")), s + "caf%C3%A9");
    row("bytes 0x80, 0xA0, 0xFF", onSite(fromUtf16(u"\u0080\u00A0\u00FF")), s + "%80%A0%FF");
    // Characters above U+00FF are escaped as their UTF-8 bytes: the euro sign gives three escapes.
    row("above U+00FF", onSite(fromUtf16(u"\u20AC\u4E2D")), s + "%E2%82%AC%E4%B8%AD");
    row("outside the BMP", onSite(fromUtf16(u"\U0001F600")), s + "%F0%9F%98%80");
    // Valid escapes are kept with their case; only a percent without two hex digits after it
    // becomes %25, as the next three rows show.
    row("existing escapes kept", onSite(QStringLiteral("a%41b%e9%2F")), s + "a%41b%e9%2F");
    row("lone percent at the end", onSite(QStringLiteral("sale/100%")), s + "sale/100%25");
    row("percent before no digits", onSite(QStringLiteral("%zz?q=%4")), s + "%25zz?q=%254");
    row("percent before an escape", onSite(QStringLiteral("%%41")), s + "%25%41");
    row("brackets in the path", onSite(QStringLiteral("a[1]")), s + "a%5B1%5D");
    row("brackets in the query", onSite(QStringLiteral("?f[]=1&s[n]=2")), s + "?f%5B%5D=1&amp;s%5Bn%5D=2");
    // Only the first number sign begins the fragment; later ones are escaped.
    row("second number sign", onSite(QStringLiteral("#a#b")), s + "#a%23b");
    row("reserved characters kept", onSite(QStringLiteral("a:b@c!$()*+,;=/~_-.?x=/?:@")),
        s + "a:b@c!$()*+,;=/~_-.?x=/?:@");
    row("port kept", QStringLiteral("http://www.site.example:8080/x"), "http://www.site.example:8080/x");
    row("user info kept", QStringLiteral("http://u:p@www.site.example/"), "http://u:p@www.site.example/");
    // An empty port is dropped, colon included.
    row("empty port dropped", QStringLiteral("http://www.site.example:/x"), "http://www.site.example/x");
    row("empty port at the end", QStringLiteral("http://www.site.example:"), "http://www.site.example");
    // A colon followed by something other than digits is taken as part of the host and escaped as
    // %3A.
    row("colon before no port", QStringLiteral("http://www.site.example:abc/x"),
        "http://www.site.example%3Aabc/x");
    // Brackets in a host are escaped, unlike those of the IP literal in the next rows.
    row("brackets in the host", QStringLiteral("http://www.s[1].example/"), "http://www.s%5B1%5D.example/");
    row("IP literal kept", QStringLiteral("http://[::1]:8080/x"), "http://[::1]:8080/x");
    row("IP literal without a port", QStringLiteral("http://[::1]/x"), "http://[::1]/x");
    // Every at sign but the last, which ends the user info, is escaped.
    row("at signs in the user info", QStringLiteral("http://a@b@www.site.example/"),
        "http://a%40b@www.site.example/");
    row("host with an e acute", QStringLiteral("http://www.caf") + QChar(0xE9) + QStringLiteral(".example"),
        "http://www.caf%E9.example");
    row("host ended by a query", QStringLiteral("http://www.site.example?a[0]"),
        "http://www.site.example?a%5B0%5D");
}

void TestSitemapWriter::locElement()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, line);

    const QList<QByteArray> lines = entryLines({url, QStringLiteral("Weekly"), QStringLiteral("0.5")});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), line);
    // sitemapLoc gives the escaped text without tags: mid(5, size - 11) drops "<loc>" (5 bytes)
    // and "</loc>" (6 bytes).
    QCOMPARE(sitemapLoc(url).toUtf8(), line.mid(5, line.size() - 11));
}

void TestSitemapWriter::addressBeforeEscaping_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("address");

    // sitemapAddress is percent-encoded but not yet XML-escaped, so & and ' stay raw while < " >
    // are percent-encoded.
    QTest::newRow("entities not yet written") << onSite(QStringLiteral("?a=1&b=<\"'>"))
                                              << QByteArray(site) + "?a=1&b=%3C%22'%3E";
    QTest::newRow("repairs counted") << onSite(fromUtf16(u"%[]\u00E9"))
                                     << QByteArray(site) + "%25%5B%5D%E9";
}

void TestSitemapWriter::addressBeforeEscaping()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, address);
    QCOMPARE(sitemapAddress(url), address);
}

void TestSitemapWriter::changefreqElement_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QByteArray>("line");

    // Each offered frequency is written lower-cased.
    const char *const offered[] = {"Weekly", "Always", "Hourly", "Daily", "Monthly", "Yearly", "Never"};
    for (const char *name : offered) {
        QTest::newRow(name) << QString::fromLatin1(name)
                            << "<changefreq>" + QByteArray(name).toLower() + "</changefreq>";
    }
    QTest::newRow("lower case already") << QStringLiteral("weekly") << QByteArray("<changefreq>weekly</changefreq>");
    QTest::newRow("capitals") << QStringLiteral("MONTHLY") << QByteArray("<changefreq>monthly</changefreq>");
    // The text is lower-cased, then escaped.
    QTest::newRow("ampersand") << QStringLiteral("A&B") << QByteArray("<changefreq>a&amp;b</changefreq>");
    // Ö is lower-cased to ö and written as the UTF-8 bytes C3 B6; the literal is split so the hex
    // escape does not swallow the c after it.
    QTest::newRow("not ASCII, as UTF-8") << fromUtf16(u"W\u00D6chentlich")
                                         << QByteArray("<changefreq>w\xC3\xB6" "chentlich</changefreq>");
}

void TestSitemapWriter::changefreqElement()
{
    QFETCH(QString, frequency);
    QFETCH(QByteArray, line);

    const QList<QByteArray> lines = entryLines({onSite(QString()), frequency, QStringLiteral("0.5")});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), line);
}

void TestSitemapWriter::priorityElement_data()
{
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QByteArray>("line");

    // Priority text is written as given, not normalized: "1.0" and "0.50" stay as they are.
    for (const char *text : {"1", "0.98", "0.5", "0.1", "0.02", "1.0", "0.50"})
        QTest::newRow(text) << QString::fromLatin1(text) << "<priority>" + QByteArray(text) + "</priority>";
    QTest::newRow("angle brackets") << QStringLiteral("<1>") << QByteArray("<priority>&lt;1&gt;</priority>");
}

void TestSitemapWriter::priorityElement()
{
    QFETCH(QString, priority);
    QFETCH(QByteArray, line);

    const QList<QByteArray> lines = entryLines({onSite(QString()), QStringLiteral("Daily"), priority});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(2), line);
}

void TestSitemapWriter::xmlEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("the five") << QStringLiteral("&<>'\"") << QStringLiteral("&amp;&lt;&gt;&apos;&quot;");
    QTest::newRow("entity text is escaped again") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
    // CR is written as a reference so XML line-end handling cannot turn it into LF on reading; tab
    // and LF are kept as they are.
    QTest::newRow("tab and LF kept, CR as a reference") << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a\tb\nc&#13;d");
    // Control characters that XML 1.0 does not allow are dropped.
    QTest::newRow("controls dropped") << fromUtf16(u"a\u0001\u0008\u000B\u000C\u001Fb")
                                      << QStringLiteral("ab");
    QTest::newRow("NUL dropped") << QString(QChar(0)) + QStringLiteral("x") << QStringLiteral("x");
    // 0x7F to 0x9F are allowed XML characters and are kept, as is U+00FF.
    QTest::newRow("0x7F to 0xFF kept") << fromUtf16(u"\u007F\u0080\u009F\u00FF")
                                       << fromUtf16(u"\u007F\u0080\u009F\u00FF");
    QTest::newRow("noncharacters dropped") << fromUtf16(u"a\uFFFE\uFFFFb") << QStringLiteral("ab");
    // A surrogate without its partner is dropped; the reversed pair is two lone surrogates, so
    // nothing is left.
    QTest::newRow("lone high surrogate dropped") << fromUtf16(u"a\xD83D" u"b") << QStringLiteral("ab");
    QTest::newRow("lone low surrogate dropped") << fromUtf16(u"a\xDE00") << QStringLiteral("a");
    QTest::newRow("reversed pair dropped") << fromUtf16(u"\xDE00\xD83D") << QString();
    QTest::newRow("pair kept") << fromUtf16(u"\U0001F600") << fromUtf16(u"\U0001F600");
}

void TestSitemapWriter::xmlEscaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(xmlEscaped(text), escaped);
}

// An entry's cells are written as xmlEscaped writes them, whether they
// are plain ASCII or not.
void TestSitemapWriter::entryCellsAreEscaped_data()
{
    // The xmlEscaping rows, then two more, put into an entry's cells instead of passed to
    // xmlEscaped directly.
    xmlEscaping_data();
    QTest::newRow("plain ASCII") << QStringLiteral("2026-11-30T08:15:00+00:00")
                                 << QStringLiteral("2026-11-30T08:15:00+00:00");
    QTest::newRow("ASCII, then past it") << fromUtf16(u"a&bé<") << fromUtf16(u"a&amp;bé&lt;");
}

void TestSitemapWriter::entryCellsAreEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);

    // The same text goes in every cell after the address; lastmod and priority must hold it
    // exactly as xmlEscaped writes it.
    const QByteArray lines = sitemapEntryLines({onSite(QString()), text, text, text}, "\n");
    for (const char *name : {"lastmod", "priority"}) {
        const QByteArray element = QByteArray("<") + name + '>' + escaped.toUtf8() + "</" + name + '>';
        QVERIFY2(lines.contains(element), lines.constData());
    }
    // changefreq is lower-cased before escaping, so the expected element is built the same way.
    const QByteArray frequency = "<changefreq>" + xmlEscaped(text.toLower()).toUtf8() + "</changefreq>";
    QVERIFY2(lines.contains(frequency), lines.constData());
}

void TestSitemapWriter::alwaysWellFormedUtf8_data()
{
    QTest::addColumn<QString>("text");

    // Every code point from U+0000 to U+00FF, NUL and the control characters included.
    QString everyLatin1;
    for (int c = 0; c <= 0xFF; ++c)
        everyLatin1 += QChar(c);
    QTest::newRow("every character to U+00FF") << everyLatin1;
    QTest::newRow("lone surrogates") << fromUtf16(u"\xD800 \xDFFF \xDBFF\xD7FF");
    QTest::newRow("noncharacters") << fromUtf16(u"\uFFFE\uFFFF\uFDD0");
    QTest::newRow("outside the BMP") << fromUtf16(u"\U0001F600\U0010FFFD");
    QTest::newRow("markup") << QStringLiteral("]]><!-- --><![CDATA[&#0;");
}

void TestSitemapWriter::alwaysWellFormedUtf8()
{
    QFETCH(QString, text);

    // The same hostile text in every written cell.
    const QByteArray document = sitemapDocument({{onSite(text), text, text}, {text, text, text}}, "\n");
    QVERIFY(isValidUtf8(document));
    // Each LF in the text adds a line in changefreq and priority of both entries, 4 in all; loc
    // adds none, being percent-encoded. The Latin-1 row has one LF, so 18 lines.
    QCOMPARE(linesOf(document).size(), 5 * 2 + 4 + int(text.count(QLatin1Char('\n'))) * 4);

    QXmlStreamReader reader(document);
    QStringList locs;
    // An error also ends the loop, as the reader is then at its end; hasError below reports it.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("loc"))
            locs.append(reader.readElementText());
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(locs.size(), 2);
    // An address is written in ASCII alone, line breaks included.
    for (const QString &loc : locs) {
        for (QChar c : loc)
            QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7F, qPrintable(loc));
    }
}

void TestSitemapWriter::xmlSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no suffix") << QStringLiteral("sitemap") << QStringLiteral("sitemap.xml");
    QTest::newRow("suffix") << QStringLiteral("sitemap.xml") << QStringLiteral("sitemap.xml");
    // Only a lower-case ".xml" ending counts, so map.XML still gets the suffix.
    QTest::newRow("capital suffix") << QStringLiteral("map.XML") << QStringLiteral("map.XML.xml");
    QTest::newRow(".xml inside") << QStringLiteral("a.xml.bak") << QStringLiteral("a.xml.bak");
    QTest::newRow(".xml as a prefix of the suffix") << QStringLiteral("site.xmlx") << QStringLiteral("site.xmlx");
    QTest::newRow(".xml in a folder name") << QStringLiteral("/tmp/x.xml/map") << QStringLiteral("/tmp/x.xml/map");
    QTest::newRow("other suffix") << QStringLiteral("/tmp/map.txt") << QStringLiteral("/tmp/map.txt.xml");
    QTest::newRow("xml without the dot") << QStringLiteral("sitemapxml") << QStringLiteral("sitemapxml.xml");
}

void TestSitemapWriter::xmlSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(withXmlSuffix(chosen), written);
}

void TestSitemapWriter::writesWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("old");     // the file there before, if any
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("error");          // 0 when the write succeeds

    QTest::newRow("new file") << "map.xml" << QByteArray() << false << 0;
    QTest::newRow("longer file replaced") << "map.xml" << QByteArray(4096, 'x') << false << 0;
    QTest::newRow("empty file replaced") << "map.xml" << QByteArray("") << false << 0;
    QTest::newRow("read-only file") << "map.xml" << QByteArray("old\n") << true << EACCES;
    QTest::newRow("folder that does not exist") << "missing/map.xml" << QByteArray() << false << ENOENT;
}

void TestSitemapWriter::writesWholeOrNotAtAll()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, old);
    QFETCH(bool, readOnly);
    QFETCH(int, error);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    // A null array means no old file; the empty but not null one in "empty file replaced" makes an
    // empty file.
    if (!old.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
        file.close();
        if (readOnly)
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    // Hidden entries are listed too, so a temporary file left behind would show up in the
    // comparison.
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const QByteArray bytes = sitemapDocument({{onSite(QString()), QStringLiteral("Daily"), QStringLiteral("1")}});
    const QString reason = writeFileAtomically(path, bytes);

    const QStringList after = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (error == 0) {
        QCOMPARE(reason, QString());
        QCOMPARE(readFile(path), bytes);
        // The target is the only entry afterwards: no temporary file remains.
        QCOMPARE(after, QStringList{name});
    } else {
        // The reason must hold the system's text for the expected errno, in the local encoding.
        QVERIFY2(reason.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(reason));
        // A failed write leaves the folder as it was and any old file untouched.
        QCOMPARE(after, before);
        if (!old.isNull())
            QCOMPARE(readFile(path), old);
    }
}

void TestSitemapWriter::splitsIntoParts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<int>("entriesWorthOfBytes"); // the byte limit, in entries; 0 for the protocol's
    QTest::addColumn<QStringList>("files");       // in the order they were written
    QTest::addColumn<int>("made");                // entries made; -1 when not asked

    const QStringList parts{QStringLiteral("site-1.xml"), QStringLiteral("site-2.xml"),
                            QStringLiteral("site-3.xml"), QStringLiteral("site.xml")};
    // 10 entries fit one file, and each entry is made exactly once.
    QTest::newRow("fits: one file, each entry made once") << 10 << 50000 << 0 << QStringList{"site.xml"} << 10;
    // At most 4 entries a file gives 4, 4 and 2: three parts and the index.
    QTest::newRow("more entries than a file holds") << 10 << 4 << 0 << parts << -1;
    // A byte limit worth 4 entries also gives three parts; the count of entries made is not
    // checked here.
    QTest::newRow("past the byte limit: given up, written as parts") << 10 << 50000 << 4 << parts << -1;
    QTest::newRow("at the byte limit: one file") << 4 << 50000 << 4 << QStringList{"site.xml"} << 4;
    // -1 sets a 10-byte limit that no entry fits, yet a single entry is still written as one file.
    QTest::newRow("one entry past the byte limit alone") << 1 << 50000 << -1 << QStringList{"site.xml"} << 1;
}

void TestSitemapWriter::splitsIntoParts()
{
    QFETCH(int, count);
    QFETCH(int, maxEntries);
    QFETCH(int, entriesWorthOfBytes);
    QFETCH(QStringList, files);
    QFETCH(int, made);

    // Entries of one size: page-10 to page-99.
    const auto entryAt = [](qsizetype i) {
        return SitemapEntry{QStringLiteral("https://www.site.example/page-%1.html").arg(10 + i),
                            QStringLiteral("Weekly"), QStringLiteral("0.5")};
    };
    SitemapLimits limits;
    limits.maxEntries = maxEntries;
    // The limit is the head and tail plus n entries' bytes, so exactly n entries fit: 4 entries at
    // a limit of 4 give one file.
    const qsizetype frame = sitemapHead().size() + sitemapTail().size();
    if (entriesWorthOfBytes > 0)
        limits.maxBytes = frame + entriesWorthOfBytes * sitemapEntryLines(entryAt(0)).size();
    else if (entriesWorthOfBytes < 0)
        limits.maxBytes = 10;

    // A writer that keeps what it was given whole, and nothing of a write
    // given up.
    QStringList written;
    QHash<QString, QByteArray> contents;
    int makes = 0;
    const QString failure = writeSitemapFiles(
        count, [&](qsizetype i) { ++makes; return entryAt(i); }, QStringLiteral("site.xml"),
        QStringLiteral("https://www.site.example"),
        [&](const QString &fileName, const std::function<bool(QIODevice &)> &produce) {
            // Each file is produced into its own buffer; when produce returns false, nothing of it
            // reaches written or contents.
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            if (!produce(buffer))
                return QStringLiteral("given up");
            written.append(fileName);
            contents.insert(fileName, buffer.data());
            return QString();
        },
        limits);
    QCOMPARE(failure, QString());
    QCOMPARE(written, files);
    if (made >= 0)
        QCOMPARE(makes, made);

    // Every entry once, in order, across the parts; each part within the limits.
    QStringList locs;
    for (const QString &file : std::as_const(written)) {
        // With parts, the file under the chosen name is the index and holds no entries; alone, it
        // holds them all.
        if (file == QLatin1String("site.xml") && written.size() > 1)
            continue;
        const QByteArray part = contents.value(file);
        QVERIFY(part.startsWith(sitemapHead()) && part.endsWith(sitemapTail()));
        const qsizetype entries = part.count("<url>");
        QVERIFY(entries <= maxEntries);
        // A part may exceed maxBytes only when it holds a single entry.
        QVERIFY(entries == 1 || part.size() <= limits.maxBytes);
        for (const QByteArray &line : linesOf(part)) {
            if (line.startsWith("<loc>"))
                locs.append(QString::fromLatin1(line.mid(5, line.size() - 11)));
        }
    }
    QCOMPARE(locs.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(locs.at(i), entryAt(i).loc);
    if (written.size() > 1) {
        const QByteArray index = contents.value(QStringLiteral("site.xml"));
        // The index must name each part under the base address; the last written file is the index
        // itself.
        for (const QString &part : written.mid(0, written.size() - 1))
            QVERIFY(index.contains(("<loc>https://www.site.example/" + part + "</loc>").toLatin1()));
    }
}

void TestSitemapWriter::keepsOldFileWhenLastFlushFails()
{
    // A file size limit makes the last write fail the way a full disk does.
    // It is set in a child process, where it cannot touch the test itself;
    // the child reports the reason through a pipe.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("map.xml"));
    const QByteArray old("<old sitemap/>\n");
    QVERIFY(writeFile(path, old));
    QVector<SitemapEntry> entries;
    for (int i = 0; i < 60; ++i)
        entries.append({onSite(QString::number(i)), QStringLiteral("Daily"), QStringLiteral("1")});
    // Past the limit, but within the file's write buffer: write() takes it
    // all, and only the flush meets the limit.
    const QByteArray bytes = sitemapDocument(entries);
    QVERIFY(bytes.size() > 4096 && bytes.size() < 16384);

    // channel[0] is the read end, channel[1] the write end.
    int channel[2];
    QCOMPARE(pipe(channel), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(channel[0]);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes, soft and hard, below the document's size checked above.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const QByteArray reason = writeFileAtomically(path, bytes).toUtf8();
        const ssize_t written = write(channel[1], reason.constData(), size_t(reason.size()));
        // _exit leaves without running the process's exit handlers; the status is 1 when the
        // reason was not fully sent.
        _exit(written == reason.size() ? 0 : 1);
    }
    // The parent closes its write end, so read sees end of file once the child is gone.
    close(channel[1]);
    QByteArray reason;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, n);
    close(channel[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The child must have exited normally with status 0, meaning the whole reason was sent.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The reason must hold the system's text for EFBIG, and the old file and folder must be as
    // they were.
    QVERIFY2(reason.contains(std::strerror(EFBIG)), reason.constData());
    QCOMPARE(readFile(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("map.xml")});
}

void TestSitemapWriter::selectsRealPagesOnce_data()
{
    QTest::addColumn<QVector<SitemapCandidate>>("rows");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("leftOut");

    // The flag says whether the row is a real page; only those are written.
    auto candidate = [](const char *path, bool isPage) {
        return SitemapCandidate{{onSite(QString::fromUtf8(path)), QStringLiteral("Daily"), QStringLiteral("1")},
                                isPage};
    };
    QTest::newRow("no rows") << QVector<SitemapCandidate>{} << QStringList{} << 0;
    QTest::newRow("pages in table order")
        << QVector<SitemapCandidate>{candidate("b", true), candidate("a", true)}
        << QStringList{onSite(QStringLiteral("b")), onSite(QStringLiteral("a"))} << 0;
    QTest::newRow("other rows left out")
        << QVector<SitemapCandidate>{candidate("404", false), candidate("page", true), candidate("pdf", false)}
        << QStringList{onSite(QStringLiteral("page"))} << 2;
    // "a b" and "a%20b" give one address: the first is written, the second is left out.
    QTest::newRow("one address written once")
        << QVector<SitemapCandidate>{candidate("a b", true), candidate("a%20b", true)}
        << QStringList{onSite(QStringLiteral("a b"))} << 1;
    QTest::newRow("nothing but failures")
        << QVector<SitemapCandidate>{candidate("x", false), candidate("y", false)} << QStringList{} << 2;
}

void TestSitemapWriter::selectsRealPagesOnce()
{
    QFETCH(QVector<SitemapCandidate>, rows);
    QFETCH(QStringList, written);
    QFETCH(int, leftOut);

    const SitemapSelection selection = selectSitemapEntries(rows);
    QStringList locs;
    for (const SitemapEntry &entry : selection.entries)
        locs.append(entry.loc);
    QCOMPARE(locs, written);
    QCOMPARE(selection.leftOut, qsizetype(leftOut));
}

void TestSitemapWriter::countsWrittenAndLeftOut_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("text");

    // The same reason follows every count.
    const QString why = QStringLiteral(" (not fetched, failed, redirected or not a page).");
    QTest::newRow("one and none") << 1 << 0 << QStringLiteral("1 address written, 0 left out") + why;
    // "address" takes the plural for 12 and not for 1.
    QTest::newRow("many and one") << 12 << 1 << QStringLiteral("12 addresses written, 1 left out") + why;
}

void TestSitemapWriter::countsWrittenAndLeftOut()
{
    QFETCH(int, written);
    QFETCH(int, leftOut);
    QFETCH(QString, text);
    SitemapSelection selection;
    // Only the number of entries matters to the text, so empty entries are enough.
    selection.entries.resize(written);
    selection.leftOut = leftOut;
    QCOMPARE(savedCountText(selection), text);
}

void TestSitemapWriter::crawlShapedTablesPassTheSchema_data()
{
    QTest::addColumn<QVector<SitemapEntry>>("entries");

    const QString weekly = QStringLiteral("Weekly");
    const QString half = QStringLiteral("0.5");

    QVector<SitemapEntry> frequencies;
    for (const char *name : {"Weekly", "Always", "Hourly", "Daily", "Monthly", "Yearly", "Never"})
        frequencies.append({onSite(QString::fromLatin1(name)), QString::fromLatin1(name), half});
    QTest::newRow("every frequency") << frequencies;

    // The start priorities on offer and the ones a crawl derives from them.
    QVector<SitemapEntry> priorities;
    // Each start priority and the three levels childPriority derives from it, four entries a
    // choice.
    const QStringList choices = priorityChoices();
    for (const QString &start : choices) {
        QString priority = start;
        for (int depth = 0; depth < 4; ++depth) {
            // p<entry count>/<depth> keeps every address different.
            priorities.append({onSite(QStringLiteral("p%1/%2").arg(priorities.size()).arg(depth)), weekly,
                               priority});
            priority = childPriority(priority);
        }
    }
    QTest::newRow("every priority") << priorities;

    QVector<SitemapEntry> hostile;
    for (const QString &url : {
             onSite(QStringLiteral("?a=1&b=2&amp;c")),
             onSite(QStringLiteral("<script>\"x\"'y'{}|\\^`")),
             onSite(QStringLiteral("a b\tc\r\nd\v")),
             onSite(fromUtf16(u"caf\u00C3\u00A9/caf\u00E9/\u0080\u00FF")),
             onSite(QStringLiteral("sale/100%")),
             onSite(QStringLiteral("%zz/%4/%%41/%41")),
             onSite(QStringLiteral("list?filter[]=a&sort[name]=asc")),
             onSite(QStringLiteral("a:b@c!$()*+,;=~")),
             onSite(QStringLiteral("?")),
             onSite(QStringLiteral("a//b/../c/./d?x?y")),
             QStringLiteral("https://www.site.example/secure"),
             QStringLiteral("HTTP://www.site.example/capitals"),
             QStringLiteral("http://user:pw@www.site.example/"),
             QStringLiteral("http://a@b@www.site.example/"),
             // Start rows from odd typed hosts.
             QStringLiteral("http://www.site.example"),
             QStringLiteral("http://www.site.example:"),
             QStringLiteral("http://www.site.example:8080"),
             QStringLiteral("http://www.site.example:abc"),
             QStringLiteral("http://www.si[te].example"),
             QStringLiteral("http://www.site.example#a#b"),
             QStringLiteral("http://www.site.example?q=[x]"),
             QStringLiteral("http://www.si te.example"),
             QStringLiteral("http://[::1]:8080/x"),
             QStringLiteral("http://www.") + fromUtf16(u"\u4E2D\u6587.example"),
         }) {
        hostile.append({url, weekly, half});
    }
    QTest::newRow("hostile addresses") << hostile;

    // Every character a page can put into an address, and the longest
    // address the crawl keeps.
    QString everyCharacter;
    // Every code point from U+0001 to U+00FF except the number sign.
    for (int c = 1; c <= 0xFF; ++c) {
        if (c != '#')
            everyCharacter += QChar(c);
    }
    QString longest = onSite(QStringLiteral("ab"));
    while (longest.size() < 24 + 2 + 674)
        longest += QChar(0xE9);
    // 26 characters plus 674 é, each written as the three characters %E9, make 26 + 2022 = 2048,
    // which must equal maxLinkLength.
    QCOMPARE(sitemapAddress(longest).size(), qsizetype(maxLinkLength));
    QTest::newRow("every character and the longest address")
        << QVector<SitemapEntry>{{onSite(everyCharacter), weekly, half}, {longest, weekly, half}};
}

void TestSitemapWriter::crawlShapedTablesPassTheSchema()
{
    QFETCH(QVector<SitemapEntry>, entries);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sitemap.xml"));
    // The write must succeed; none of these cells holds a line break, so the file has 5 lines per
    // entry plus 4.
    QCOMPARE(writeFileAtomically(path, sitemapDocument(entries)), QString());
    QCOMPARE(linesOf(readFile(path)).size(), 5 * int(entries.size()) + 4);
    // Needs xmllint; without it the check is skipped, or fails when CI is "true".
    CARTOLLE_VERIFY_SITEMAP_SCHEMA(path);
}

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSitemapWriter)
#include "tst_sitemapwriter.moc"
