#ifndef CARTOLLE_CRAWL_CRAWLRULES_H
#define CARTOLLE_CRAWL_CRAWLRULES_H

#include <QString>
#include <QStringList>

// The small rules of a crawl, free of widgets.

// The largest link limit the window offers.
inline constexpr int maxLinkChoice = 5000;

// The change frequencies offered, the first being the default.
inline constexpr const char *frequencyChoices[] = {"Weekly", "Always", "Hourly", "Daily",
                                                   "Monthly", "Yearly", "Never"};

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

// What Begin makes of the typed text.
struct StartHost
{
    // The bare host: no scheme, no leading "www.", lower-case, a non-ASCII
    // name in its IDNA form, a port kept ("example.org:8080"). The host field
    // shows it, and a link belongs to the site when its host contains it.
    QString host;
    // The first page fetched, and the start row: the scheme, the host as typed
    // ("www." kept when the user typed it) and "/".
    QString startAddress;
    bool secure = false;
    // Why nothing can be fetched ("Type a host name first" ...); empty when
    // the text names a host.
    QString problem;
};
StartHost normaliseTypedHost(const QString &typed);

#endif
