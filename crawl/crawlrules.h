#ifndef CARTOLLE_CRAWL_CRAWLRULES_H
#define CARTOLLE_CRAWL_CRAWLRULES_H

#include <QString>
#include <QStringList>

// The small rules of a crawl, free of widgets.

// The largest link limit the window offers.
inline constexpr int maxLinkChoice = 5000;

// The starting priorities offered: 1, 0.98, ... 0.02.
QStringList priorityChoices();

// "Extracted N URLs, P% please wait...", P being how far the crawl cursor
// has come down the table, truncated.
QString progressText(int rowCount, quint32 crawlCursor);

// A child row's Depth: the parent's Depth plus one (unparsable reads as 0).
QString childDepth(const QString &parentDepth);

// A child row's Priority: the parent's minus 0.02, never below 0.02
// (unparsable reads as 0).
QString childPriority(const QString &parentPriority);

// What Begin makes of the typed text: the bare host, and whether the user
// asked for https.
struct StartHost
{
    QString host;
    bool secure = false;
};
StartHost normaliseTypedHost(const QString &typed);

#endif
