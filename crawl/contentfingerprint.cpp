#include "crawl/contentfingerprint.h"

#include "crawl/htmlscan.h"
#include "web/httpresponse.h"

#include <QCryptographicHash>
#include <QtEndian>

quint64 contentFingerprint(QByteArrayView answer)
{
    const ResponseHead head = parseResponseHead(answer);
    const QString text = visibleText(decodedHtml(answer.sliced(head.bodyOffset), charsetOf(head.contentType)));
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(digest.constData());
}
