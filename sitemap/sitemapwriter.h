#ifndef CARTOLLE_SITEMAP_SITEMAPWRITER_H
#define CARTOLLE_SITEMAP_SITEMAPWRITER_H

#include "web/percentencoding.h"

#include <QByteArray>
#include <QStringView>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QAbstractItemModel;
class QIODevice;

// One url entry of a sitemap, as the table holds it.
struct SitemapEntry
{
    QString loc;
    QString changefreq;
    QString priority;
    QString lastmod = QString(); // a W3C date-time, or empty for no <lastmod>
};

// A row of the table offered to the sitemap, and whether its page answered
// as a page (2xx with an HTML content type).
struct SitemapCandidate
{
    SitemapEntry entry;
    bool isPage = false;
};

// What a sitemap holds of the table: the real pages, in table order, each
// address once as the sitemap writes it; every other row is left out.
struct SitemapSelection
{
    QVector<SitemapEntry> entries;
    qsizetype leftOut = 0;
};
SitemapSelection selectSitemapEntries(const QVector<SitemapCandidate> &rows);
// The same for the rows of a URL table model (urlcolumns.h), read straight
// from it: a page's Last-Modified is its lastmod.
SitemapSelection selectSitemapEntries(const QAbstractItemModel &table);
// The rows of such a table that go into the sitemap, by the same rule, and
// how many are left out; and one row's entry.
QVector<int> sitemapRows(const QAbstractItemModel &table, qsizetype *leftOut = nullptr);
SitemapEntry sitemapEntryOf(const QAbstractItemModel &table, int row);

// "12 addresses written, 3 left out (...)."
QString savedCountText(const SitemapSelection &selection);

// The line end of a text file on this platform.
extern const char platformLineEnd[];

// The whole sitemap file: declaration, urlset, the maker's comment, five
// lines an entry and the closing tag, each line ended by lineEnd. The result
// is well-formed UTF-8 whatever the entries hold.
QByteArray sitemapDocument(const QVector<SitemapEntry> &entries, const char *lineEnd = platformLineEnd);

// A sitemap index naming the sitemaps at these addresses.
QByteArray sitemapIndexDocument(const QStringList &locs, const char *lineEnd = platformLineEnd);

// What one sitemap file may hold, by the protocol: 50,000 addresses and
// 50 MiB uncompressed.
struct SitemapLimits
{
    qsizetype maxEntries = 50000;
    qsizetype maxBytes = 52428800;
};

// The parts of sitemapDocument: what comes before the entries, one entry's
// lines, what comes after them.
QByteArray sitemapHead(const char *lineEnd = platformLineEnd);
QByteArray sitemapEntryLines(const SitemapEntry &entry, const char *lineEnd = platformLineEnd);
QByteArray sitemapTail(const char *lineEnd = platformLineEnd);

// Writes one file whole through what produce writes to it, returning an
// empty text or why it failed.
using SitemapFileWriter =
    std::function<QString(const QString &fileName, const std::function<bool(QIODevice &)> &produce)>;
// The entry at an index, made when it is needed.
using SitemapEntrySource = std::function<SitemapEntry(qsizetype index)>;

// Writes a sitemap of count entries through write: fileName alone when they
// fit the limits; otherwise parts beside it ("site.xml" gives site-1.xml,
// site-2.xml ..., each filled up to the limits), then fileName as the index
// naming them, each at baseUrl followed by its name. Each part is written
// as it is made and the index last, so that it names only parts that were
// written; no part is held whole. Stops at the first failure and returns it.
// write must leave a file as it was when produce returns false: a sitemap of
// one file that grows past the byte limit as it is written is given up that
// way, and written again as parts.
QString writeSitemapFiles(qsizetype count, const SitemapEntrySource &entryAt, const QString &fileName,
                          const QString &baseUrl, const SitemapFileWriter &write,
                          const SitemapLimits &limits = SitemapLimits());

// Text made safe to stand between tags: & < > ' " as entities, a CR as a
// character reference so that it reads back as itself, characters that
// XML 1.0 does not allow dropped.
QString xmlEscaped(QStringView text);

// sitemapAddress(url) escaped for the loc element.
QString sitemapLoc(QStringView url);

// The file name Save writes to: ".xml" is appended when the name lacks it.
QString withXmlSuffix(const QString &fileName);

// Writes the file whole or not at all; an earlier file of that name is left
// as it was when anything fails. Returns an empty text on success, otherwise
// the reason.
QString writeFileAtomically(const QString &fileName, const QByteArray &bytes);
// The same for a file written piece by piece: produce returns false when a
// write fails.
QString writeFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &produce);

#endif
