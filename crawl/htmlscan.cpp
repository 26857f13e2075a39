#include "crawl/htmlscan.h"

#include "web/httpresponse.h"

#include <libxml/HTMLparser.h>

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>

// The tag reading is written here, not taken from an HTML parser library,
// because none at hand stays bounded on hostile pages: libxml2 2.9's HTML
// parser (SAX included) compares each attribute of a tag with all earlier
// ones and searches its element stack for every end tag, so 200,000
// attributes on one tag took 33 s and 100,000 nested elements followed by
// as many stray end tags took 11 s; gumbo builds a whole tree and ran out
// of memory on 100,000 nested elements. Links need no tree: the tag states
// of HTML's tokenizer suffice, and they run in one pass without a stack.
// libxml2 still supplies the named character references.

namespace {

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

// HTML compares tag and attribute names, and a few keywords, in ASCII case only.
bool isName(QStringView text, QLatin1String lowerCaseName)
{
    if (text.size() != lowerCaseName.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(uchar(lowerCaseName.at(i).toLatin1())))
            return false;
    }
    return true;
}

// Whether a space-separated list (rel) holds the token.
bool hasToken(QStringView list, QLatin1String lowerCaseToken)
{
    qsizetype i = 0;
    while (i < list.size()) {
        while (i < list.size() && isBlank(list.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < list.size() && !isBlank(list.at(i)))
            ++i;
        if (i > start && isName(list.sliced(start, i - start), lowerCaseToken))
            return true;
    }
    return false;
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The attributes the scan reads.
enum Attribute { Href, Rel, Name, Content, Charset, HttpEquiv, AttributeCount };
constexpr QLatin1String attributeNames[AttributeCount] = {
    QLatin1String("href"),    QLatin1String("rel"),     QLatin1String("name"),
    QLatin1String("content"), QLatin1String("charset"), QLatin1String("http-equiv"),
};

struct Tag
{
    QStringView name;
    bool isEndTag = false;
    // Raw values; as in HTML, a repeated attribute keeps its first value.
    std::optional<QStringView> attributes[AttributeCount];

    bool is(const char *lowerCaseName) const { return isName(name, QLatin1String(lowerCaseName)); }
};

void keepAttribute(Tag *tag, QStringView name, QStringView value)
{
    for (int i = 0; i < AttributeCount; ++i) {
        if (!tag->attributes[i] && isName(name, attributeNames[i])) {
            tag->attributes[i] = value;
            return;
        }
    }
}

// Reads the tag whose "<" is at start; a letter, or "/" and a letter,
// follows it. Returns where the text after the tag starts, or -1 when the
// text ends inside the tag: HTML drops such a tag.
qsizetype readTag(QStringView text, qsizetype start, Tag *tag)
{
    const qsizetype n = text.size();
    qsizetype i = start + 1;
    tag->isEndTag = text.at(i) == u'/';
    if (tag->isEndTag)
        ++i;
    const qsizetype nameStart = i;
    while (i < n && !isBlank(text.at(i)) && text.at(i) != u'/' && text.at(i) != u'>')
        ++i;
    tag->name = text.sliced(nameStart, i - nameStart);

    for (;;) {
        // A "/" between attributes only marks the tag self-closing.
        while (i < n && (isBlank(text.at(i)) || text.at(i) == u'/'))
            ++i;
        if (i >= n)
            return -1;
        if (text.at(i) == u'>')
            return i + 1;

        // An attribute name may start with "=".
        const qsizetype attributeStart = i++;
        while (i < n && !isBlank(text.at(i)) && text.at(i) != u'/' && text.at(i) != u'>' && text.at(i) != u'=')
            ++i;
        const QStringView name = text.sliced(attributeStart, i - attributeStart);
        while (i < n && isBlank(text.at(i)))
            ++i;
        QStringView value = text.sliced(i, 0);
        if (i < n && text.at(i) == u'=') {
            ++i;
            while (i < n && isBlank(text.at(i)))
                ++i;
            if (i >= n)
                return -1;
            const QChar first = text.at(i);
            if (first == u'"' || first == u'\'') {
                const qsizetype close = text.indexOf(first, i + 1);
                if (close < 0)
                    return -1;
                value = text.sliced(i + 1, close - i - 1);
                i = close + 1;
            } else if (first != u'>') {
                const qsizetype valueStart = i;
                while (i < n && !isBlank(text.at(i)) && text.at(i) != u'>')
                    ++i;
                value = text.sliced(valueStart, i - valueStart);
            }
        }
        keepAttribute(tag, name, value);
    }
}

// Elements whose content is text up to their own end tag, as HTML reads
// them; libxml2 2.9 knew this only of script and style.
constexpr QLatin1String textElements[] = {
    QLatin1String("script"), QLatin1String("style"),   QLatin1String("textarea"), QLatin1String("title"),
    QLatin1String("xmp"),    QLatin1String("iframe"),  QLatin1String("noembed"),  QLatin1String("noframes"),
};

// Where the end tag of the text element named name starts, looking from
// from; the end of the text when there is none.
qsizetype endOfElementText(QStringView text, qsizetype from, QLatin1String name)
{
    for (;;) {
        const qsizetype at = text.indexOf(u"</", from);
        if (at < 0)
            return text.size();
        const qsizetype after = at + 2 + name.size();
        if (after <= text.size() && isName(text.sliced(at + 2, name.size()), name)
            && (after == text.size() || isBlank(text.at(after)) || text.at(after) == u'/'
                || text.at(after) == u'>'))
            return at;
        from = at + 2;
    }
}

// Where the text after the comment whose "<!--" is at start continues.
qsizetype endOfComment(QStringView text, qsizetype start)
{
    const qsizetype inside = start + 4;
    // "<!-->" and "<!--->" are whole comments.
    if (text.sliced(inside).startsWith(u'>'))
        return inside + 1;
    if (text.sliced(inside).startsWith(u"->"))
        return inside + 2;
    qsizetype from = inside;
    for (;;) {
        const qsizetype dashes = text.indexOf(u"--", from);
        if (dashes < 0)
            return text.size();
        const QStringView after = text.sliced(dashes + 2);
        if (after.startsWith(u'>'))
            return dashes + 3;
        if (after.startsWith(u"!>"))
            return dashes + 4;
        from = dashes + 1;
    }
}

// "<!DOCTYPE ...>", "<?...>", "</ ...>" and the like run to the next ">".
qsizetype endOfBogusComment(QStringView text, qsizetype from)
{
    const qsizetype close = text.indexOf(u'>', from);
    return close < 0 ? text.size() : close + 1;
}

// Calls onTag(tag) for every start and end tag of the text in order, while
// it returns true, and onText(text) for the text between them, the content
// of <title> and <textarea> included; comments and the content of the other
// text elements (<script>, <style> ...) are neither.
template<typename OnTag, typename OnText>
void forEachPiece(QStringView text, OnTag onTag, OnText onText)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0 || open + 1 >= n) {
            onText(text.sliced(i));
            return;
        }
        if (open > i)
            onText(text.sliced(i, open - i));
        const QChar next = text.at(open + 1);
        if (isAsciiLetter(next) || (next == u'/' && open + 2 < n && isAsciiLetter(text.at(open + 2)))) {
            Tag tag;
            i = readTag(text, open, &tag);
            if (i < 0 || !onTag(tag))
                return;
            if (tag.isEndTag)
                continue;
            if (tag.is("plaintext")) {
                onText(text.sliced(i));
                return; // the rest of the page is text
            }
            for (QLatin1String element : textElements) {
                if (isName(tag.name, element)) {
                    const qsizetype end = endOfElementText(text, i, element);
                    if (tag.is("title") || tag.is("textarea"))
                        onText(text.sliced(i, end - i));
                    i = end;
                    break;
                }
            }
        } else if (next == u'!') {
            i = text.sliced(open).startsWith(u"<!--") ? endOfComment(text, open) : endOfBogusComment(text, open);
        } else if (next == u'?' || next == u'/') {
            i = endOfBogusComment(text, open + 2);
        } else {
            onText(text.sliced(open, 1)); // a "<" in text
            i = open + 1;
        }
    }
}

template<typename OnTag>
void forEachTag(QStringView text, OnTag onTag)
{
    forEachPiece(text, onTag, [](QStringView) {});
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

void appendCodePoint(QString *out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out->append(QChar(QChar::highSurrogate(c)));
        out->append(QChar(QChar::lowSurrogate(c)));
    } else {
        out->append(QChar(char16_t(c)));
    }
}

// The longest name in libxml2's table of named references ("thetasym").
constexpr qsizetype longestReferenceName = 8;

// Appends what the reference starting with the "&" at raw[at] stands for
// and returns its length; a "&" that starts no reference is kept as it is.
// In an attribute, a name without ";" counts only for the old names HTML
// still reads that way (those of Latin-1 and amp, lt, gt, quot), and not
// before "=" or a letter: "?a=1&copy=2" keeps its text.
qsizetype appendReference(QStringView raw, qsizetype at, QString *out)
{
    const qsizetype n = raw.size();
    qsizetype i = at + 1;
    if (i < n && raw.at(i) == u'#') {
        ++i;
        const int base = (i < n && (raw.at(i) == u'x' || raw.at(i) == u'X')) ? 16 : 10;
        if (base == 16)
            ++i;
        const qsizetype digits = i;
        char32_t value = 0;
        for (int digit; i < n && (digit = digitValue(raw.at(i), base)) >= 0; ++i)
            value = std::min<char32_t>(value * base + char32_t(digit), 0x110000);
        if (i == digits) {
            out->append(u'&');
            return 1;
        }
        if (i < n && raw.at(i) == u';')
            ++i;
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = 0xFFFD;
        appendCodePoint(out, value);
        return i - at;
    }

    const qsizetype nameStart = i;
    while (i < n && isAsciiAlphanumeric(raw.at(i)) && i - nameStart <= longestReferenceName)
        ++i;
    const qsizetype nameLength = i - nameStart;
    const htmlEntityDesc *entity = nullptr;
    if (nameLength > 0 && nameLength <= longestReferenceName) {
        char name[longestReferenceName + 1] = {};
        for (qsizetype k = 0; k < nameLength; ++k)
            name[k] = char(raw.at(nameStart + k).unicode());
        entity = htmlEntityLookup(reinterpret_cast<const xmlChar *>(name));
    }
    if (entity && i < n && raw.at(i) == u';') {
        appendCodePoint(out, entity->value);
        return i + 1 - at;
    }
    const bool oldName = entity && entity->value <= 0xFF && std::strcmp(entity->name, "apos") != 0;
    if (oldName && (i == n || raw.at(i) != u'=')) {
        appendCodePoint(out, entity->value);
        return i - at;
    }
    out->append(u'&');
    return 1;
}

QString decodedAttribute(QStringView raw)
{
    qsizetype ampersand = raw.indexOf(u'&');
    if (ampersand < 0)
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    qsizetype done = 0;
    while (ampersand >= 0) {
        out.append(raw.sliced(done, ampersand - done));
        done = ampersand + appendReference(raw, ampersand, &out);
        ampersand = raw.indexOf(u'&', done);
    }
    out.append(raw.sliced(done));
    return out;
}

// The charset a <meta> among the first bytes declares, or empty.
QString metaCharset(QByteArrayView head)
{
    // Every encoding a page may declare this way writes ASCII as ASCII, so
    // the bytes can be read one a character.
    const QString text = QString::fromLatin1(head);
    QString charset;
    forEachTag(text, [&charset](const Tag &tag) {
        if (tag.isEndTag || !tag.is("meta"))
            return true;
        if (const auto &declared = tag.attributes[Charset])
            charset = trimmedBlanks(decodedAttribute(*declared)).toString();
        else if (tag.attributes[HttpEquiv] && tag.attributes[Content]
                 && isName(trimmedBlanks(*tag.attributes[HttpEquiv]), QLatin1String("content-type")))
            charset = charsetOf(decodedAttribute(*tag.attributes[Content]));
        return charset.isEmpty();
    });
    return charset;
}

// Labels HTML reads as windows-1252: it gives the bytes 0x80 to 0x9F the
// characters pages mean by them, where ISO-8859-1 has control characters.
bool isWindows1252Label(const QString &label)
{
    static const QLatin1String labels[] = {
        QLatin1String("windows-1252"), QLatin1String("cp1252"),     QLatin1String("x-cp1252"),
        QLatin1String("iso-8859-1"),   QLatin1String("iso8859-1"),  QLatin1String("iso_8859-1"),
        QLatin1String("latin1"),       QLatin1String("l1"),         QLatin1String("us-ascii"),
        QLatin1String("ascii"),
    };
    return std::find(std::begin(labels), std::end(labels), label) != std::end(labels);
}

QString windows1252Text(QByteArrayView body)
{
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

// The body in the named encoding, or nothing when no decoder knows the name.
std::optional<QString> textIn(QByteArrayView body, QStringView label)
{
    const QString name = trimmedBlanks(label).toString().toLower();
    if (name.isEmpty())
        return std::nullopt;
    if (isWindows1252Label(name))
        return windows1252Text(body);
    // The fetcher drops NUL bytes, so a UTF-16 page cannot arrive whole;
    // what ASCII it holds still reads as UTF-8.
    if (name.startsWith(QLatin1String("utf-16")))
        return QString::fromUtf8(body);
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(body));
}

} // namespace

QString decodedHtml(QByteArrayView body, QStringView charsetFromHeader)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.sliced(3));
    if (auto text = textIn(body, charsetFromHeader))
        return *text;
    if (auto text = textIn(body, metaCharset(body.first(std::min<qsizetype>(body.size(), 1024)))))
        return *text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    return utf8.hasError() ? windows1252Text(body) : text;
}

namespace {

// What scanHtmlText keeps of the tags of a page, one tag after another.
struct PageScan
{
    HtmlPage page;
    bool baseFound = false;
    bool canonicalFound = false;
    // The content of a template is no part of the page until a script uses it.
    int templateDepth = 0;

    // Called for every tag: kept inline, as the scan had it.
    Q_ALWAYS_INLINE void read(const Tag &tag)
    {
        if (tag.is("template")) {
            if (!tag.isEndTag)
                ++templateDepth;
            else if (templateDepth > 0)
                --templateDepth;
            return;
        }
        if (tag.isEndTag || templateDepth > 0)
            return;

        const std::optional<QStringView> &href = tag.attributes[Href];
        const std::optional<QStringView> &rel = tag.attributes[Rel];
        if (tag.is("a") || tag.is("area")) {
            if (href)
                page.links.append({decodedAttribute(*href), rel && hasToken(decodedAttribute(*rel), QLatin1String("nofollow"))});
        } else if (tag.is("base")) {
            if (href && !baseFound) {
                page.baseHref = decodedAttribute(*href);
                baseFound = true;
            }
        } else if (tag.is("link")) {
            if (href && rel && !canonicalFound && hasToken(decodedAttribute(*rel), QLatin1String("canonical"))) {
                page.canonical = decodedAttribute(*href);
                canonicalFound = true;
            }
        } else if (tag.is("meta")) {
            const std::optional<QStringView> &name = tag.attributes[Name];
            const std::optional<QStringView> &content = tag.attributes[Content];
            if (name && content
                && (isName(trimmedBlanks(*name), QLatin1String("robots"))
                    || isName(trimmedBlanks(*name), QLatin1String("cartolle")))) {
                const QString value = trimmedBlanks(decodedAttribute(*content)).toString();
                if (!value.isEmpty()) {
                    if (!page.metaRobots.isEmpty())
                        page.metaRobots += u',';
                    page.metaRobots += value;
                }
            }
        }
    }
};

// Gathers visibleText from the pieces of text outside templates, in order.
// It is never longer than the text it is read from (a blank is written only
// for blanks, and a character reference is longer than what it stands for),
// so it is written straight into a string of the text's size.
class VisibleText
{
public:
    explicit VisibleText(qsizetype textSize)
        : m_out(textSize, Qt::Uninitialized)
        , m_begin(textSize > 0 ? m_out.data() : nullptr)
        , m_end(m_begin)
    {
    }

    void add(QStringView piece)
    {
        if (piece.indexOf(u'&') < 0)
            addDecoded(piece);
        else
            addDecoded(decodedAttribute(piece));
    }
    QString take()
    {
        m_out.truncate(m_end - m_begin);
        return std::move(m_out);
    }

private:
    void addDecoded(QStringView piece)
    {
        for (const QChar c : piece) {
            if (c.isSpace()) {
                m_blank = true;
                continue;
            }
            if (m_blank && m_end != m_begin)
                *m_end++ = u' ';
            m_blank = false;
            *m_end++ = c;
        }
    }

    QString m_out;
    QChar *m_begin;
    QChar *m_end;
    bool m_blank = true; // no blank leads the text
};

} // namespace

HtmlPage scanHtmlText(QStringView text, QString *visibleText)
{
    PageScan scan;
    if (!visibleText) {
        forEachTag(text, [&scan](const Tag &tag) {
            scan.read(tag);
            return true;
        });
        return std::move(scan.page);
    }
    VisibleText visible(text.size());
    forEachPiece(
        text,
        [&scan](const Tag &tag) {
            scan.read(tag);
            return true;
        },
        [&scan, &visible](QStringView piece) {
            if (scan.templateDepth == 0)
                visible.add(piece);
        });
    *visibleText = visible.take();
    return std::move(scan.page);
}

HtmlPage scanHtml(QByteArrayView body, QStringView charsetFromHeader, QString *visibleText)
{
    return scanHtmlText(decodedHtml(body, charsetFromHeader), visibleText);
}

QString visibleText(QStringView text)
{
    // The scan that reads the links knows where templates are; the links
    // it reads on the way cost little beside the text.
    QString visible;
    scanHtmlText(text, &visible);
    return visible;
}
