// The split of an address into host and path, and the one-pass removal it is
// built on, for any text: the split always yields a path and a host the
// fetcher can use, and https changes nothing but the scheme.

#include "fuzzinput.h"

#include "web/pagerequest.h"

namespace {

const QLatin1String http("http://");
const QLatin1String https("https://");

// The same removal written as a scan: at each position either the needle is
// skipped whole or one character is kept.
QString removedByScan(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return text;
    QString kept;
    qsizetype i = 0;
    while (i < text.size()) {
        if (QStringView(text).sliced(i).startsWith(needle)) {
            i += needle.size();
        } else {
            kept += text.at(i);
            ++i;
        }
    }
    return kept;
}

// The same address with the other of the two schemes, or empty.
QString schemeTwin(const QString &url)
{
    if (url.startsWith(https))
        return http + url.sliced(https.size());
    if (url.startsWith(http))
        return https + url.sliced(http.size());
    return QString();
}

void checkSplit(const QString &url)
{
    PageRequest request;
    request.setUrl(url, 7, QString());
    FUZZ_CHECK(request.url() == url);
    FUZZ_CHECK(request.tag() == 7);
    FUZZ_CHECK(request.path().startsWith(QLatin1Char('/')));
    FUZZ_CHECK(!request.host().contains(QLatin1Char('/')));
    FUZZ_CHECK(request.isSecure() == url.startsWith(https));

    const QString twin = schemeTwin(url);
    if (!twin.isEmpty()) {
        PageRequest other;
        other.setUrl(twin, 0, QString());
        FUZZ_CHECK(other.host() == request.host());
        FUZZ_CHECK(other.path() == request.path());
        FUZZ_CHECK(other.isSecure() != request.isSecure());
    }
}

void checkRemoval(const QString &text, const QString &needle)
{
    FUZZ_CHECK(removeEvery(text, needle) == removedByScan(text, needle));
}

void checkText(const QString &text)
{
    checkSplit(text);
    checkRemoval(text, QStringLiteral("http://"));
    checkRemoval(text, QStringLiteral("www."));
    // The first characters, as many as the first one's low bits say, are
    // the needle for the rest.
    if (!text.isEmpty()) {
        const qsizetype length = text.front().unicode() & 7;
        checkRemoval(text.sliced(1).sliced(qMin(length, text.size() - 1)),
                     text.sliced(1).left(length));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkText(utf8Text(data, size));
    checkText(pageText(data, size));
    return 0;
}
