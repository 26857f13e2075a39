#include "web/percentencoding.h"

#include <cstring>

namespace {

bool isSafe(char32_t c)
{
    return c > 0x20 && c < 0x7F;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isDigits(QByteArrayView text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isScheme(QByteArrayView text)
{
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.isEmpty() || !isLetter(text.front()))
        return false;
    for (char c : text) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool isOneOf(char c, const char *set)
{
    return c != '\0' && std::strchr(set, c);
}

// text with every character of set percent-encoded.
QByteArray escapedIn(QByteArrayView text, const char *set)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if (isOneOf(c, set))
            appendPercentEncoded(out, uchar(c));
        else
            out += c;
    }
    return out;
}

// userinfo "@" host ":" port, with what cannot stand there encoded: "@" but
// the last, brackets around anything but a whole host, and a ":" that is
// followed by no port. An empty port is dropped, as RFC 3986 section 6.2.3
// does.
QByteArray repairedAuthority(QByteArrayView authority)
{
    QByteArray out;
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        out += escapedIn(authority.first(at), "@[]");
        out += '@';
    }
    QByteArrayView host = authority.sliced(at + 1);
    QByteArrayView port;
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0 && isDigits(host.sliced(colon + 1))) {
        port = host.sliced(colon + 1);
        host = host.first(colon);
    }
    const bool ipLiteral = host.startsWith('[') && host.endsWith(']');
    out += ipLiteral ? host.toByteArray() : escapedIn(host, "@[]:");
    if (!port.isEmpty()) {
        out += ':';
        out += port;
    }
    return out;
}

// An address in plain ASCII, made a valid URI: a "%" that starts no %XX
// becomes %25, the characters RFC 3986 allows nowhere (< > " { } | \ ^ `)
// are encoded, and "[", "]" and a second "#" are encoded where the URI syntax
// does not allow them. A page links to such addresses ("?q=100%",
// "?tag[]=a"); written raw they would make the sitemap invalid.
QByteArray repairedAddress(const QByteArray &address)
{
    QByteArray text;
    text.reserve(address.size());
    for (qsizetype i = 0; i < address.size(); ++i) {
        const bool startsEscape = i + 2 < address.size() && isHexDigit(address.at(i + 1))
            && isHexDigit(address.at(i + 2));
        if (address.at(i) == '%' && !startsEscape)
            text += "%25";
        else if (isOneOf(address.at(i), "<>\"{}|\\^`"))
            appendPercentEncoded(text, uchar(address.at(i)));
        else
            text += address.at(i);
    }

    QByteArray out;
    out.reserve(text.size());
    qsizetype rest = 0;
    const qsizetype schemeEnd = text.indexOf("://");
    if (schemeEnd > 0 && isScheme(QByteArrayView(text).first(schemeEnd))) {
        const qsizetype authorityStart = schemeEnd + 3;
        qsizetype authorityEnd = authorityStart;
        while (authorityEnd < text.size() && !isOneOf(text.at(authorityEnd), "/?#"))
            ++authorityEnd;
        out += QByteArrayView(text).first(authorityStart);
        out += repairedAuthority(QByteArrayView(text).sliced(authorityStart, authorityEnd - authorityStart));
        rest = authorityEnd;
    }
    bool inFragment = false;
    for (qsizetype i = rest; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '[' || c == ']' || (c == '#' && inFragment)) {
            appendPercentEncoded(out, uchar(c));
        } else {
            inFragment = inFragment || c == '#';
            out += c;
        }
    }
    return out;
}

// Whether sitemapAddress leaves url as it stands, as nearly every address of
// a site does: printable ASCII, no character that a repair encodes, at most
// one "#", and no ":" in the authority but one that starts a port of digits.
// Making the address again costs a few thousand instructions a page, twice
// for every entry of a sitemap.
bool standsAsItIs(QStringView url)
{
    int numberSigns = 0;
    for (const QChar c : url) {
        const char16_t u = c.unicode();
        if (!isSafe(u) || isOneOf(char(u), "%<>\"{}|\\^`[]@"))
            return false;
        if (u == u'#' && ++numberSigns > 1)
            return false;
    }
    const qsizetype schemeEnd = url.indexOf(u"://");
    if (schemeEnd < 0)
        return true;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < url.size() && !isOneOf(char(url.at(authorityEnd).unicode()), "/?#"))
        ++authorityEnd;
    const QStringView authority = url.sliced(authorityStart, authorityEnd - authorityStart);
    const qsizetype colon = authority.indexOf(u':');
    if (colon < 0)
        return true;
    const QStringView port = authority.sliced(colon + 1);
    if (port.isEmpty())
        return false;
    for (const QChar c : port) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

void appendPercentEncoded(QByteArray &out, uchar byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

QByteArray percentEncodeUnsafe(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (isSafe(u)) {
            out += char(u);
        } else if (u <= 0xFF) {
            appendPercentEncoded(out, uchar(u));
        } else {
            // A surrogate pair is one code point; a lone surrogate stands
            // for no character and is written as U+FFFD.
            qsizetype length = 1;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                length = 2;
            const QByteArray utf8 = c.isSurrogate() && length == 1
                ? QStringView(u"\uFFFD").toUtf8()
                : text.mid(i, length).toUtf8();
            for (char byte : utf8)
                appendPercentEncoded(out, uchar(byte));
            i += length - 1;
        }
    }
    return out;
}

QByteArray sitemapAddress(QStringView url)
{
    if (standsAsItIs(url))
        return url.toLatin1();
    return repairedAddress(percentEncodeUnsafe(url));
}

QString removeDotSegments(QStringView input)
{
    // A dot segment stands at the start or after a "/"; most paths have none.
    if (!input.startsWith(u'.') && !input.contains(u"/."))
        return input.toString();

    QString output;
    output.reserve(input.size());
    auto dropLastSegment = [&output] {
        const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
        output.truncate(slash < 0 ? 0 : slash);
    };
    qsizetype i = 0;
    const qsizetype n = input.size();
    while (i < n) {
        const QStringView rest = input.mid(i);
        if (rest.startsWith(QLatin1String("../"))) {
            i += 3;
        } else if (rest.startsWith(QLatin1String("./"))) {
            i += 2;
        } else if (rest.startsWith(QLatin1String("/./"))) {
            i += 2; // leaves "/..." in the input
        } else if (rest == QLatin1String("/.")) {
            output += QLatin1Char('/');
            break;
        } else if (rest.startsWith(QLatin1String("/../"))) {
            i += 3;
            dropLastSegment();
        } else if (rest == QLatin1String("/..")) {
            dropLastSegment();
            output += QLatin1Char('/');
            break;
        } else if (rest == QLatin1String(".") || rest == QLatin1String("..")) {
            break;
        } else {
            qsizetype end = rest.indexOf(QLatin1Char('/'), rest.startsWith(QLatin1Char('/')) ? 1 : 0);
            if (end < 0)
                end = rest.size();
            output += rest.left(end);
            i += end;
        }
    }
    return output;
}

namespace {

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX of an unreserved character decoded, every other %XX in upper case.
void appendPercentNormalised(QString &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 2 < text.size()) {
            const int high = hexValue(text.at(i + 1).toLatin1());
            const int low = hexValue(text.at(i + 2).toLatin1());
            if (high >= 0 && low >= 0 && text.at(i + 1).unicode() < 0x80 && text.at(i + 2).unicode() < 0x80) {
                const char byte = char(high * 16 + low);
                if (isUnreserved(byte)) {
                    out += QLatin1Char(byte);
                } else {
                    out += QLatin1Char('%');
                    out += text.at(i + 1).toUpper();
                    out += text.at(i + 2).toUpper();
                }
                i += 2;
                continue;
            }
        }
        out += c;
    }
}

} // namespace

namespace {

// Whether the address is in its normal form already, as most links are:
// lower-case scheme and host, no port, a path, no %XX and no dot segment.
bool isPlainlyNormal(QStringView address, qsizetype schemeEnd)
{
    qsizetype i = 0;
    for (; i < address.size(); ++i) {
        const char16_t c = address.at(i).unicode();
        if (i > schemeEnd + 2 && (c == u'/' || c == u'?' || c == u'#'))
            break;
        if ((c >= u'A' && c <= u'Z') || c == u'%' || (i > schemeEnd && c == u':') || c == u'@' || c == u'[')
            return false;
    }
    if (i >= address.size() || address.at(i) != QLatin1Char('/'))
        return false;
    const QStringView rest = address.sliced(i);
    return !rest.contains(QLatin1Char('%')) && !rest.contains(QLatin1String("/."));
}

} // namespace

QString normalisedAddress(QStringView address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return address.toString();
    if (isPlainlyNormal(address, schemeEnd))
        return address.toString();
    const QString scheme = address.first(schemeEnd).toString().toLower();
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < address.size() && address.at(authorityEnd) != QLatin1Char('/')
           && address.at(authorityEnd) != QLatin1Char('?') && address.at(authorityEnd) != QLatin1Char('#'))
        ++authorityEnd;
    const QStringView authority = address.sliced(authorityStart, authorityEnd - authorityStart);
    QStringView rest = address.sliced(authorityEnd);
    QStringView fragment;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        fragment = rest.sliced(hash);
        rest = rest.first(hash);
    }
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    const QStringView path = question < 0 ? rest : rest.first(question);
    const QStringView query = question < 0 ? QStringView() : rest.sliced(question);

    QString out = scheme;
    out += QLatin1String("://");
    // userinfo "@" host ":" port: the host in lower case, the scheme's own
    // port (or none at all after the ":") dropped.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        appendPercentNormalised(out, authority.first(at));
        out += QLatin1Char('@');
    }
    QStringView host = authority.sliced(at + 1);
    QStringView port;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && !host.sliced(colon).contains(QLatin1Char(']'))) {
        port = host.sliced(colon + 1);
        host = host.first(colon);
    }
    QString hostText;
    appendPercentNormalised(hostText, host);
    out += hostText.toLower();
    while (port.size() > 1 && port.front() == QLatin1Char('0'))
        port = port.sliced(1);
    const QLatin1String defaultPort(scheme == QLatin1String("https") ? "443" : scheme == QLatin1String("http") ? "80" : "");
    if (!port.isEmpty() && port != defaultPort) {
        out += QLatin1Char(':');
        out += port;
    }

    QString normalPath;
    appendPercentNormalised(normalPath, path);
    if (normalPath.isEmpty())
        out += QLatin1Char('/');
    else
        out += removeDotSegments(normalPath);
    appendPercentNormalised(out, query);
    out += fragment;
    return out;
}
