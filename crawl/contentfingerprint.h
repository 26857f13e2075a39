#ifndef CARTOLLE_CRAWL_CONTENTFINGERPRINT_H
#define CARTOLLE_CRAWL_CONTENTFINGERPRINT_H

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

// A fingerprint of what a reader sees of an HTML answer (status line and
// headers, then the body): the 64-bit XXH3 hash of its visible text
// (visibleText in htmlscan.h), so that markup, attributes, comments,
// scripts and styles, and the spacing of the text, may change without
// changing it. Two pages whose text differs share a fingerprint with a
// chance of one in 2^64.
quint64 contentFingerprint(QByteArrayView answer);

// The same from a page's visible text, read already: the hash of its UTF-8.
quint64 visibleTextFingerprint(QStringView visibleText);

#endif
