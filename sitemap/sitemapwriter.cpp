#include "sitemap/sitemapwriter.h"

#include "app/maker.h"
#include "web/percentencoding.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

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
    return xmlEscaped(QString::fromLatin1(percentEncodeUnsafe(url)));
}

QByteArray sitemapDocument(const QVector<SitemapEntry> &entries, const char *lineEnd)
{
    QByteArray document;
    auto line = [&](const QByteArray &text) {
        document += text;
        document += lineEnd;
    };
    line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(QByteArray(R"(<urlset xmlns=")") + sitemapNamespace
         + R"(" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation=")"
         + sitemapNamespace + ' ' + sitemapNamespace + R"(/sitemap.xsd">)");
    line(QByteArray("<!-- created with Tarnwell Cartolle available here: ") + Maker::hostName + " -->");
    for (const SitemapEntry &entry : entries) {
        line("<url>");
        line(element("loc", sitemapLoc(entry.loc)));
        // The protocol knows the frequencies only in lower case.
        line(element("changefreq", xmlEscaped(entry.changefreq.toLower())));
        line(element("priority", xmlEscaped(entry.priority)));
        line("</url>");
    }
    line("</urlset>");
    return document;
}

QString withXmlSuffix(const QString &fileName)
{
    return fileName.contains(QLatin1String(".xml")) ? fileName : fileName + QLatin1String(".xml");
}

QString writeFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    // A file marked read-only is respected even by a user whose rights
    // would let the write through.
    const QFileInfo existing(fileName);
    if (existing.exists() && existing.isFile()
        && !(existing.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteUser))) {
        return qt_error_string(EACCES);
    }

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}
