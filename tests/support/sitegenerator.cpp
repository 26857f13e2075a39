/*
 * Writes a site of linked static HTML pages to disk and records, for each page address, the
 * addresses its links stand for, so that expectedCrawl can replay a breadth-first crawl over that
 * record without parsing any page. Pages are spread over folders by index and linked as a ternary
 * tree from index 0, plus random cross links written in varied forms and links a crawl must drop.
 * addRedirect replaces an address's recorded links with its single target. Since the generator is
 * seeded, the same arguments give the same pages and the same expected table.
 */
#include "support/sitegenerator.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

namespace {

// Page 0 is the start page; any other page goes into folder index % folders, e.g. index 45 with 2
// folders gives /d1/p45.html.
QString pagePath(int index, int folders)
{
    if (index == 0)
        return QStringLiteral("/index.html");
    return QStringLiteral("/d%1/p%2.html").arg(index % folders).arg(index);
}

QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Hundredths as the window writes a priority: 1, 0.98, 0.5, 0.02.
QString priorityText(int hundredths)
{
    if (hundredths == 100)
        return QStringLiteral("1");
    if (hundredths % 10 == 0)
        return QStringLiteral("0.%1").arg(hundredths / 10);
    // Two digits with a leading zero, so 2 gives 0.02 and 45 gives 0.45.
    return QStringLiteral("0.%1").arg(hundredths, 2, 10, QLatin1Char('0'));
}

// Written into pages but never recorded as found: assets, fragments, non-HTTP schemes and other
// hosts.
const char *const skippedLinks[] = {
    "style.css", "/js/app.js", "/img/logo.png", "photo.jpg", "anim.gif", "feed.rss", "/favicon.ico",
    "font.woff2", "#top", "javascript:void(0)", "mailto:webmaster@site.example", "tel:+100",
    "http://other.example/page.html", "ftp://files.example/x",
};

} // namespace

QString GeneratedSite::serverConfig()
{
    return QStringLiteral("    location = /gone.html { return 404; }\n");
}

GeneratedSite GeneratedSite::generate(const QString &root, int pageCount, const QString &host, quint32 seed,
                                      const QString &scheme, Links links)
{
    GeneratedSite site;
    site.m_host = host;
    QRandomGenerator random(seed);
    // About 40 pages per folder and never fewer than one folder: 100 pages give 2 folders, 30
    // pages give 1.
    const int folders = qMax(1, pageCount / 40);
    const QString origin = scheme + QStringLiteral("://") + host;

    for (int index = 0; index < pageCount; ++index) {
        const QString path = pagePath(index, folders);
        QStringList found;
        QSet<QString> seen;
        QByteArray body = "<!DOCTYPE html>\n<html><head><title>Page</title>"
                          "<link rel=\"stylesheet\" href=\"/site.css\"></head><body>\n";
        // Every call writes an anchor, but each address is recorded only once, in the order first
        // seen; an empty address writes the link without recording it.
        auto addLink = [&](const QString &written, const QString &address) {
            body += "<a href=\"" + written.toUtf8() + "\">link</a>\n";
            if (!address.isEmpty() && !seen.contains(address)) {
                seen.insert(address);
                found.append(address);
            }
        };

        // A tree that reaches every page from the start page, plus random cross links.
        QVector<int> targets;
        // Children 3i+1 to 3i+3 give every page but index 0 a parent with a lower index, so each
        // page is reachable from the start page.
        for (int child = index * 3 + 1; child <= index * 3 + 3 && child < pageCount; ++child)
            targets.append(child);
        const int extra = int(random.bounded(4));
        for (int i = 0; i < extra; ++i)
            targets.append(int(random.bounded(pageCount)));

        for (int target : targets) {
            const QString targetPath = pagePath(target, folders);
            const QString address = origin + targetPath;
            // RelativeOnly draws only 4 or 6, the folder-relative form and the blank-padded
            // root-relative form; otherwise the draw is 0 to 5, where 4 and 5 both take the
            // folder-relative branch.
            switch (links == Links::RelativeOnly ? 4 + random.bounded(2) * 2 : random.bounded(6)) {
            case 0:
                addLink(targetPath, address);
                break;
            case 1:
                addLink(address, address);
                break;
            case 2:
                // A host and path without a scheme, still recorded under the full address.
                addLink(host + targetPath, address);
                break;
            case 3:
            case 6:
                addLink(QStringLiteral("  \n") + targetPath + QStringLiteral(" \t"), address);
                break;
            default:
                // Relative to this page's folder.
                if (folderOf(targetPath) == folderOf(path))
                    addLink(targetPath.mid(folderOf(path).size()), address);
                else if (folderOf(path) != QLatin1String("/"))
                    addLink(QStringLiteral("..") + targetPath, address);
                else
                    addLink(targetPath.mid(1), address);
                break;
            }
        }
        // Every seventh page links to the root, whose recorded links are set to index.html's at
        // the end.
        if (index % 7 == 0)
            addLink(QStringLiteral("/"), origin + QStringLiteral("/"));
        // Pages with index % 11 == 5 link to a page that is never written, and those with index %
        // 13 == 6 link to the page serverConfig makes answer 404.
        if (index % 11 == 5)
            addLink(QStringLiteral("/missing.html"), origin + QStringLiteral("/missing.html"));
        if (index % 13 == 6)
            addLink(QStringLiteral("/gone.html"), origin + QStringLiteral("/gone.html"));
        for (const char *skipped : skippedLinks) {
            if (random.bounded(3) == 0)
                addLink(QString::fromLatin1(skipped), QString());
        }
        if (links == Links::RelativeOnly && index % 5 == 0)
            addLink(QStringLiteral("//") + host + QStringLiteral("/"), origin + QStringLiteral("/"));
        // Attribute-like text inside a paragraph rather than anchor tags, so nothing here is
        // recorded.
        body += "<p>HREF=\"/not-a-link.html\" href='/single.html' href = \"/spaced.html\"</p>\n";
        body += "</body></html>\n";

        writeFile(root + path, body);
        site.m_links.insert(origin + path, found);
    }
    // The root address is served as index.html, so it gets the same list of links.
    site.m_links.insert(origin + QStringLiteral("/"), site.m_links.value(origin + QStringLiteral("/index.html")));
    return site;
}

GeneratedSite GeneratedSite::withoutLinks(const QString &root, const QString &host)
{
    GeneratedSite site;
    site.m_host = host;
    writeFile(root + QStringLiteral("/index.html"),
              "<html><body><a href=\"style.css\">s</a><a href=\"#x\">x</a>"
              "<a href=\"http://other.example/\">o</a>no links here</body></html>\n");
    // Only the root is recorded, with no links, since each link written is of a kind the crawl
    // drops.
    site.m_links.insert(QStringLiteral("http://") + host + QStringLiteral("/"), {});
    return site;
}

void GeneratedSite::addRedirect(const QString &address, const QString &target)
{
    // Overwrites any links recorded for address, so expectedCrawl follows only the target from
    // there.
    m_links.insert(address, {target});
}

QVector<TableRow> GeneratedSite::expectedCrawl(int startHundredths, const QString &frequency, int linkLimit,
                                               const QString &startAddress, const QString &startRowUrl) const
{
    struct Row
    {
        QString url;
        int depth;
        int hundredths;
    };
    const QString start = startAddress.isEmpty() ? QStringLiteral("http://") + m_host + QStringLiteral("/")
                                                 : startAddress;
    // The start row is the address of the first page fetched.
    const QString startRow = startRowUrl.isEmpty() ? start : startRowUrl;
    QVector<Row> rows{{startRow, 0, startHundredths}};
    QSet<QString> inTable{startRow};

    // Breadth-first: rows doubles as the queue, and the walk stops as soon as linkLimit rows
    // exist.
    for (int cursor = 0; cursor < rows.size() && rows.size() < linkLimit; ++cursor) {
        // The start row stands for the start page.
        const QString address = cursor == 0 ? start : rows.at(cursor).url;
        const Row parent = rows.at(cursor);
        for (const QString &link : m_links.value(address)) {
            if (rows.size() >= linkLimit)
                break;
            if (inTable.contains(link))
                continue;
            inTable.insert(link);
            // Each level is two hundredths lower, never below 2: a start of 100 gives 98 at depth
            // 1 and 96 at depth 2.
            rows.append(Row{link, parent.depth + 1, qMax(2, parent.hundredths - 2)});
        }
    }

    QVector<TableRow> table;
    for (const Row &row : rows)
        table.append(TableRow{row.url, QString::number(row.depth), priorityText(row.hundredths), frequency});
    return table;
}
