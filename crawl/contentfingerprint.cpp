#include "crawl/contentfingerprint.h"

#include "crawl/htmlscan.h"
#include "web/httpresponse.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

quint64 contentFingerprint(QByteArrayView answer)
{
    const ResponseHead head = parseResponseHead(answer);
    return visibleTextFingerprint(
        visibleText(decodedHtml(answer.sliced(head.bodyOffset), charsetOf(head.contentType))));
}

quint64 visibleTextFingerprint(QStringView visibleText)
{
    // XXH3 (libxxhash): stable from run to run, and cheap beside reading the page.
    const QByteArray utf8 = visibleText.toUtf8();
    return quint64(XXH3_64bits(utf8.constData(), size_t(utf8.size())));
}
