#ifndef CARTOLLE_TESTS_FUZZ_FUZZINPUT_H
#define CARTOLLE_TESTS_FUZZ_FUZZINPUT_H

// What the fuzz targets share: turning bytes into text the way the program
// meets it, and a check that stops the run where a property breaks.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void propertyFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

// Unlike assert(), stays on in a release build.
#define FUZZ_CHECK(condition) \
    ((condition) ? void() : propertyFailed(#condition, __FILE__, __LINE__))

// Page text as the fetcher hands it on: one character a received byte,
// NUL bytes removed.
inline QString pageText(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    bytes.replace('\0', QByteArray());
    return QString::fromLatin1(bytes);
}

inline QString utf8Text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Each pair of bytes one UTF-16 unit, little end first: any unit can occur,
// lone surrogates and noncharacters included.
inline QString utf16Units(const uint8_t *data, size_t size)
{
    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t i = 0; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

#endif
