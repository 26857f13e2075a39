#include "web/percentencoding.h"

namespace {

bool isSafe(char32_t c)
{
    return c > 0x20 && c < 0x7F;
}

void appendEncoded(QByteArray &out, uchar byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

} // namespace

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
            appendEncoded(out, uchar(u));
        } else {
            // Encode a surrogate pair as one code point; a lone surrogate
            // becomes U+FFFD, as the UTF-8 encoder would make it.
            qsizetype length = 1;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                length = 2;
            const QByteArray utf8 = text.mid(i, length).toUtf8();
            for (char byte : utf8)
                appendEncoded(out, uchar(byte));
            i += length - 1;
        }
    }
    return out;
}

qsizetype percentEncodedLength(QStringView text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (isSafe(u)) {
            length += 1;
        } else if (u <= 0xFF) {
            length += 3;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            length += 4 * 3;
            ++i;
        } else {
            length += (u < 0x800 ? 2 : 3) * 3;
        }
    }
    return length;
}
