#ifndef CARTOLLE_TESTS_SITEMAPFILE_H
#define CARTOLLE_TESTS_SITEMAPFILE_H

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

// The loc values of a sitemap file in file order, entities resolved ("&amp;"
// reads as "&"); empty when the file cannot be read or is not well-formed.
inline QStringList sitemapLocs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList locs;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("loc"))
            locs.append(xml.readElementText());
    }
    return xml.hasError() ? QStringList() : locs;
}

#endif
