#include "sitemap/sitemapwriter.h"

#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"
#include "sitemap/maker.h"
#include "web/httpdate.h"
#include "web/percentencoding.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <functional>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
const char platformLineEnd[] = "\r\n";
#else
const char platformLineEnd[] = "\n";
#endif

namespace {

const char sitemapNamespace[] = "http://www.sitemaps.org/schemas/sitemap/0.9";

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QByteArray element(const char *name, const QString &text)
{
    return QByteArray("<") + name + '>' + text.toUtf8() + "</" + name + '>';
}

// What xmlEscaped writes for an ASCII character: an entity, the character
// itself, or nothing for a control character XML does not allow.
QByteArrayView escapedAscii(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    case '\r': return "&#13;";
    default: break;
    }
    return QByteArrayView();
}

bool keptAscii(char c)
{
    return uchar(c) >= 0x20 || c == '\t' || c == '\n';
}

// Appends what xmlEscaped(text).toUtf8() would, straight from the ASCII
// text a sitemap nearly always holds (addresses, dates, numbers) with no
// string between; false, with nothing appended, for a character past ASCII.
// Measured first, then written in place: two short loops, where appending
// character by character cost a few thousand instructions an entry.
template<typename Char>
bool appendAsciiEscaped(QByteArray &out, const Char *text, qsizetype size)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (uint(text[i]) >= 0x80)
            return false;
        const char c = char(text[i]);
        const QByteArrayView entity = escapedAscii(c);
        length += !entity.isNull() ? entity.size() : keptAscii(c) ? 1 : 0;
    }
    const qsizetype start = out.size();
    out.resize(start + length);
    char *to = out.data() + start;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = char(text[i]);
        const QByteArrayView entity = escapedAscii(c);
        if (!entity.isNull()) {
            std::memcpy(to, entity.data(), size_t(entity.size()));
            to += entity.size();
        } else if (keptAscii(c)) {
            *to++ = c;
        }
    }
    return true;
}

void appendElement(QByteArray &out, const char *name, QStringView text, const char *lineEnd)
{
    out += '<';
    out += name;
    out += '>';
    if (!appendAsciiEscaped(out, text.utf16(), text.size()))
        out += xmlEscaped(text).toUtf8();
    out += "</";
    out += name;
    out += '>';
    out += lineEnd;
}

} // namespace

QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'\'': out += QLatin1String("&apos;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        // A reader turns a raw CR, alone or before LF, into LF.
        case u'\r': out += QLatin1String("&#13;"); continue;
        default: break;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            out += c;
        }
    }
    return out;
}

QString sitemapLoc(QStringView url)
{
    return xmlEscaped(QString::fromLatin1(sitemapAddress(url)));
}

QByteArray sitemapHead(const char *lineEnd)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)") + lineEnd + R"(<urlset xmlns=")" + sitemapNamespace
        + R"(" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation=")" + sitemapNamespace + ' '
        + sitemapNamespace + R"(/sitemap.xsd">)" + lineEnd
        + "<!-- created with Tarnwell Cartolle available here: " + Maker::hostName + " -->" + lineEnd;
}

QByteArray sitemapEntryLines(const SitemapEntry &entry, const char *lineEnd)
{
    // Every entry is made twice when a sitemap is written (once to measure
    // the parts, once to write them), so it is made in one buffer.
    QByteArray lines;
    lines.reserve(entry.loc.size() + 160);
    lines += "<url>";
    lines += lineEnd;
    const QByteArray address = sitemapAddress(entry.loc);
    lines += "<loc>";
    if (!appendAsciiEscaped(lines, address.constData(), address.size()))
        lines += xmlEscaped(QString::fromLatin1(address)).toUtf8();
    lines += "</loc>";
    lines += lineEnd;
    if (!entry.lastmod.isEmpty())
        appendElement(lines, "lastmod", entry.lastmod, lineEnd);
    // The protocol knows the frequencies only in lower case.
    appendElement(lines, "changefreq", entry.changefreq.toLower(), lineEnd);
    appendElement(lines, "priority", entry.priority, lineEnd);
    lines += "</url>";
    lines += lineEnd;
    return lines;
}

QByteArray sitemapTail(const char *lineEnd)
{
    return QByteArray("</urlset>") + lineEnd;
}

QByteArray sitemapDocument(const QVector<SitemapEntry> &entries, const char *lineEnd)
{
    QByteArray document = sitemapHead(lineEnd);
    for (const SitemapEntry &entry : entries)
        document += sitemapEntryLines(entry, lineEnd);
    return document + sitemapTail(lineEnd);
}

QString withXmlSuffix(const QString &fileName)
{
    return fileName.contains(QLatin1String(".xml")) ? fileName : fileName + QLatin1String(".xml");
}

namespace {

// Adds loc's address as the sitemap writes it; false when it was there. The
// key is loc itself, no copy, when loc is already written as it stands.
bool addOnce(QSet<QString> &written, const QString &loc)
{
    const QByteArray address = sitemapAddress(loc);
    const QString key = QLatin1String(address) == loc ? loc : QString::fromLatin1(address);
    const qsizetype before = written.size();
    written.insert(key);
    return written.size() > before;
}

SitemapEntry entryOf(const QAbstractItemModel &table, int row, const QString &loc, const PageOutcome &outcome)
{
    const auto text = [&table, row](int column) {
        return table.data(table.index(row, column), Qt::DisplayRole).toString();
    };
    return SitemapEntry{loc, text(FrequencyColumn), text(PriorityColumn), w3cDateTime(outcome.lastModified)};
}

} // namespace

SitemapSelection selectSitemapEntries(const QVector<SitemapCandidate> &rows)
{
    SitemapSelection selection;
    QSet<QString> written;
    for (const SitemapCandidate &row : rows) {
        if (row.isPage && addOnce(written, row.entry.loc))
            selection.entries.append(row.entry);
        else
            ++selection.leftOut;
    }
    return selection;
}

QVector<int> sitemapRows(const QAbstractItemModel &table, qsizetype *leftOut)
{
    QVector<int> rows;
    QSet<QString> written;
    for (int row = 0; row < table.rowCount(); ++row) {
        const PageOutcome outcome = table.data(table.index(row, UrlColumn), OutcomeRole).value<PageOutcome>();
        if (outcome.isPage() && addOnce(written, table.data(table.index(row, UrlColumn)).toString()))
            rows.append(row);
    }
    if (leftOut)
        *leftOut = table.rowCount() - rows.size();
    return rows;
}

SitemapEntry sitemapEntryOf(const QAbstractItemModel &table, int row)
{
    const PageOutcome outcome = table.data(table.index(row, UrlColumn), OutcomeRole).value<PageOutcome>();
    return entryOf(table, row, table.data(table.index(row, UrlColumn)).toString(), outcome);
}

SitemapSelection selectSitemapEntries(const QAbstractItemModel &table)
{
    SitemapSelection selection;
    const QVector<int> rows = sitemapRows(table, &selection.leftOut);
    selection.entries.reserve(rows.size());
    for (int row : rows)
        selection.entries.append(sitemapEntryOf(table, row));
    return selection;
}

QByteArray sitemapIndexDocument(const QStringList &locs, const char *lineEnd)
{
    QByteArray document;
    auto line = [&](const QByteArray &text) {
        document += text;
        document += lineEnd;
    };
    line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(QByteArray(R"(<sitemapindex xmlns=")") + sitemapNamespace + R"(">)");
    for (const QString &loc : locs) {
        line("<sitemap>");
        line(element("loc", sitemapLoc(loc)));
        line("</sitemap>");
    }
    line("</sitemapindex>");
    return document;
}

QString writeSitemapFiles(qsizetype count, const SitemapEntrySource &entryAt, const QString &fileName,
                          const QString &baseUrl, const SitemapFileWriter &write, const SitemapLimits &limits)
{
    const QByteArray head = sitemapHead();
    const QByteArray tail = sitemapTail();
    const qsizetype perPart = qMax<qsizetype>(1, limits.maxEntries);

    // Nearly every sitemap is one file: it is written in one pass, each entry
    // made once. Should it grow past the byte limit, that write is given up
    // (the file is left as it was) and the parts are measured as below.
    if (count <= perPart) {
        bool tooLarge = false;
        const QString failure = write(fileName, [&](QIODevice &file) {
            qsizetype bytes = head.size() + tail.size();
            if (file.write(head) != head.size())
                return false;
            for (qsizetype i = 0; i < count; ++i) {
                const QByteArray lines = sitemapEntryLines(entryAt(i));
                bytes += lines.size();
                if (bytes > limits.maxBytes && i > 0) {
                    tooLarge = true;
                    return false;
                }
                if (file.write(lines) != lines.size())
                    return false;
            }
            return file.write(tail) == tail.size();
        });
        if (!tooLarge)
            return failure;
    }

    // The parts as [first, end) ranges, each within both limits; entries are
    // made again when written, so that no part is held whole.
    QVector<std::pair<qsizetype, qsizetype>> parts;
    qsizetype first = 0;
    qsizetype bytes = head.size() + tail.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype size = sitemapEntryLines(entryAt(i)).size();
        if (i > first && (i - first >= perPart || bytes + size > limits.maxBytes)) {
            parts.append({first, i});
            first = i;
            bytes = head.size() + tail.size();
        }
        bytes += size;
    }
    parts.append({first, count});

    const auto partWriter = [&](qsizetype from, qsizetype to) {
        return [&, from, to](QIODevice &file) {
            if (file.write(head) != head.size())
                return false;
            for (qsizetype i = from; i < to; ++i) {
                const QByteArray lines = sitemapEntryLines(entryAt(i));
                if (file.write(lines) != lines.size())
                    return false;
            }
            return file.write(tail) == tail.size();
        };
    };
    if (parts.size() == 1)
        return write(fileName, partWriter(0, count));

    // "site.xml" becomes an index naming site-1.xml, site-2.xml ... beside
    // it, written last, so that it names only parts that were written.
    QString stem = fileName;
    if (stem.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        stem.chop(4);
    const QString baseName = QFileInfo(stem).fileName();
    QString base = baseUrl;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList locs;
    for (const auto &[from, to] : parts) {
        const QString suffix = QLatin1Char('-') + QString::number(locs.size() + 1) + QStringLiteral(".xml");
        const QString failure = write(stem + suffix, partWriter(from, to));
        if (!failure.isEmpty())
            return failure;
        locs.append(base + baseName + suffix);
    }
    const QByteArray index = sitemapIndexDocument(locs);
    return write(fileName, [&index](QIODevice &file) { return file.write(index) == index.size(); });
}

QString savedCountText(const SitemapSelection &selection)
{
    const auto count = [](qsizetype n, const char *one, const char *many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    return count(selection.entries.size(), "address written", "addresses written") + QStringLiteral(", ")
        + count(selection.leftOut, "left out", "left out")
        + QStringLiteral(" (not fetched, failed, redirected or not a page).");
}

QString writeFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    return writeFileAtomically(fileName, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

QString writeFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &produce)
{
    // A file marked read-only is respected even by a user whose rights
    // would let the write through. The mode's owner bit decides: the "User"
    // flags say what this process may do, and root may do anything.
    const QFileInfo existing(fileName);
    if (existing.exists() && existing.isFile() && !(existing.permissions() & QFileDevice::WriteOwner)) {
        return qt_error_string(EACCES);
    }

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // commit() does not report a failing last flush (a full disk, a quota,
    // a file size limit): flush here, where the failure is seen, and keep
    // the old file.
    errno = 0;
    if (!produce(file) || !file.flush()) {
        // The system's own word ("File too large"): the file device's text
        // for a failed write can be "Unknown error".
        const int code = errno;
        const QString reason = code != 0 ? qt_error_string(code) : file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}
