// The sitemap's escaping for any text, invalid UTF-16 included: escaped text
// reads back as the text itself less what XML cannot hold, a whole sitemap
// stays well-formed UTF-8, and an address leaves as printable ASCII.

#include "fuzzinput.h"

#include "sitemap/sitemapwriter.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

namespace {

// XML 1.0's Char production, one code point at a time.
bool isAllowedInXml(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// text without what XML 1.0 forbids; a lone surrogate is no character.
QString withoutForbidden(const QString &text)
{
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            kept += c;
            kept += text.at(++i);
        } else if (isAllowedInXml(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

// All character data of a document, or nothing when it does not parse.
std::optional<QString> characterData(QXmlStreamReader &reader)
{
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    if (reader.hasError())
        return std::nullopt;
    return text;
}

void checkEscaped(const QString &text)
{
    QXmlStreamReader reader(QLatin1String("<a>") + xmlEscaped(text) + QLatin1String("</a>"));
    const std::optional<QString> parsed = characterData(reader);
    FUZZ_CHECK(parsed.has_value());
    FUZZ_CHECK(*parsed == withoutForbidden(text));
}

void checkAddress(const QString &text)
{
    for (char c : sitemapAddress(text))
        FUZZ_CHECK(c > ' ' && c < 0x7F);
}

void checkDocument(const QString &text, const char *lineEnd)
{
    const qsizetype half = text.size() / 2;
    const QVector<SitemapEntry> entries = {
        {text, QStringLiteral("Daily"), QStringLiteral("1")},
        {QLatin1String("http://example.com/") + text.left(half), text.sliced(half), text.left(half)},
        {text.sliced(half), text, QStringLiteral("0.98")},
    };
    const QByteArray document = sitemapDocument(entries, lineEnd);

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(document);
    FUZZ_CHECK(!utf8.hasError());

    QXmlStreamReader reader(document);
    QVector<QString> locs;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"loc")
            locs.append(reader.readElementText());
    }
    FUZZ_CHECK(!reader.hasError());

    // Each loc reads back as the address the sitemap names.
    FUZZ_CHECK(locs.size() == entries.size());
    for (qsizetype i = 0; i < locs.size(); ++i)
        FUZZ_CHECK(locs.at(i) == QString::fromLatin1(sitemapAddress(entries.at(i).loc)));
}

void checkText(const QString &text, const char *lineEnd)
{
    checkEscaped(text);
    checkAddress(text);
    checkDocument(text, lineEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *lineEnd = size % 2 ? "\r\n" : "\n";
    checkText(utf8Text(data, size), lineEnd);
    checkText(utf16Units(data, size), lineEnd);
    return 0;
}
