#ifndef CARTOLLE_CRAWL_HTMLSCAN_H
#define CARTOLLE_CRAWL_HTMLSCAN_H

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVector>

// What the crawl reads from an HTML page: its links and the few head
// elements that say how the page wants to be treated. Values are attribute
// values with their character references decoded, otherwise as written.

struct HtmlLink
{
    QString href;
    bool nofollow = false; // rel holds the token "nofollow"
};

struct HtmlPage
{
    QVector<HtmlLink> links; // href of every <a> and <area>, in page order
    QString baseHref;        // href of the first <base> that has one
    QString metaRobots;      // content of every <meta name="robots"> and name="cartolle", joined by ","
    QString canonical;       // href of the first <link rel="canonical"> that has one
};

// Reads a page body: decodes it (decodedHtml) and scans the text.
HtmlPage scanHtml(QByteArrayView body, QStringView charsetFromHeader, QString *visibleText = nullptr);

// Scans decoded page text as a browser tokenizes it: nothing in comments,
// in the text of <script>, <style>, <textarea>, <title> and the like, or
// inside <template> counts. Time and memory grow linearly with the text.
// Given visibleText, it also sets it to the text's visibleText, read in the
// same pass.
HtmlPage scanHtmlText(QStringView text, QString *visibleText = nullptr);

// The text a reader of the page sees, in page order: character references
// decoded, every run of blanks one space, none at either end; markup,
// comments, the content of <script>, <style> and <template> and the like
// left out. The content of <title> and <textarea> counts.
QString visibleText(QStringView text);

// A body as text, decoded as a browser picks the encoding: a UTF-8 byte
// order mark, else the header's charset, else a <meta> charset among the
// first 1024 bytes, else UTF-8 when the bytes are valid UTF-8, else
// windows-1252. A charset name no decoder knows is passed over.
QString decodedHtml(QByteArrayView body, QStringView charsetFromHeader);

#endif
