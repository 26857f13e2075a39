#include "web/percentencoding.h"

namespace {

bool isSafe(char32_t c)
{
    return c > 0x20 && c < 0x7F;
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
