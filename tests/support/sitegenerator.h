#ifndef CARTOLLE_TESTS_SITEGENERATOR_H
#define CARTOLLE_TESTS_SITEGENERATOR_H

#include "support/crawlharness.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// A generated web site of static pages in folders, linked to each other in
// every way a page may write a link (relative, root-relative, absolute,
// host-qualified, with blanks around), with links a crawl must skip, links
// to pages that answer 404, and repeats. The generator knows the address
// every link stands for, so it can tell what a breadth-first crawl must
// find without extracting anything from the pages.
class GeneratedSite
{
public:
    enum class Links { AllForms, RelativeOnly };

    // Writes pageCount pages below root, whose links name host. The site is
    // served at scheme://host; with RelativeOnly every link is written
    // relative to the page or to the root, so it stays on that scheme.
    static GeneratedSite generate(const QString &root, int pageCount, const QString &host, quint32 seed,
                                  const QString &scheme = QStringLiteral("http"),
                                  Links links = Links::AllForms);
    // A site whose start page has no links the crawl keeps.
    static GeneratedSite withoutLinks(const QString &root, const QString &host);

    // An answer at address that sends the crawl to target.
    void addRedirect(const QString &address, const QString &target);

    // The table a crawl begun on host must end with, for the given choices.
    // The crawl fetches startAddress first and names it startRowUrl.
    QVector<TableRow> expectedCrawl(int startHundredths, const QString &frequency, int linkLimit,
                                    const QString &startAddress = QString(),
                                    const QString &startRowUrl = QString()) const;

    // nginx lines for the page that answers 404 on purpose.
    static QString serverConfig();

    int pageCount() const { return int(m_links.size()); }

private:
    QString m_host;
    // Address -> the addresses of the site's links on its page, in page order, each once.
    QHash<QString, QStringList> m_links;
};

#endif
