// The split of an address into the server to ask and the path to ask it for,
// for any text: the path always begins with "/", nothing of the address is
// lost or taken out of it, and https changes nothing but the scheme and the
// default port.

#include "fuzzinput.h"

#include "web/pagerequest.h"

namespace {

const QLatin1String http("http://");
const QLatin1String https("https://");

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
    FUZZ_CHECK(!request.path().contains(QLatin1Char('#')));
    FUZZ_CHECK(!request.host().contains(QLatin1Char('/')));
    FUZZ_CHECK(!request.host().contains(QLatin1Char('?')));
    FUZZ_CHECK(request.port() >= 0 && request.port() <= 65535);
    FUZZ_CHECK(request.isSecure() == url.startsWith(https, Qt::CaseInsensitive));

    // Host and path give back the address: only a "/" may have been added.
    QString address = url.left(url.indexOf(QLatin1Char('#')) < 0 ? url.size() : url.indexOf(QLatin1Char('#')));
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0)
        address = address.sliced(schemeEnd + 3);
    const QString joined = request.host() + request.path();
    FUZZ_CHECK(joined == address || joined == request.host() + QLatin1Char('/') + address.sliced(request.host().size()));

    const QString twin = schemeTwin(url);
    if (!twin.isEmpty()) {
        PageRequest other;
        other.setUrl(twin, 0, QString());
        FUZZ_CHECK(other.host() == request.host());
        FUZZ_CHECK(other.path() == request.path());
        FUZZ_CHECK(other.hostName() == request.hostName());
        FUZZ_CHECK(other.isSecure() != request.isSecure());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkSplit(utf8Text(data, size));
    checkSplit(pageText(data, size));
    return 0;
}
