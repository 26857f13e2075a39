#ifndef CARTOLLE_TESTS_CRAWLHARNESS_H
#define CARTOLLE_TESTS_CRAWLHARNESS_H

#include "app/mainwindow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Orv {
namespace RaVar {
namespace Web {
class CWebSocket;
}
}
}

// One row of the URL table, as text.
struct TableRow
{
    QString url;
    QString depth;
    QString priority;
    QString frequency;

    bool operator==(const TableRow &other) const
    {
        return url == other.url && depth == other.depth && priority == other.priority
            && frequency == other.frequency;
    }
};
char *toString(const TableRow &row);

// A real window driven as a user would: type a host, press Begin, wait.
class CrawlHarness
{
public:
    CrawlHarness();

    MainWindow window;
    QLineEdit *host;
    QLineEdit *filter;
    QPushButton *begin;
    QPushButton *reset;
    QTableWidget *table;
    QLabel *status;
    QComboBox *frequency;
    QComboBox *priority;
    QComboBox *linkLimit;
    Orv::RaVar::Web::CWebSocket *fetcher;

    // Types text into the host field and clicks Begin.
    void beginCrawl(const QString &typed);
    // Waits until the crawl has completed; false after timeoutMs.
    bool waitForCompletion(int timeoutMs = 60000);
    bool isCompleted() const;
    // Whether the window shows a crawl under way: Begin has become Stop.
    bool isCrawling() const;
    // Waits until Stop is Begin again, whatever the status line says.
    bool waitUntilStopped(int timeoutMs = 60000);
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);

    // Calls done after each page of the crawl has been handled (robots.txt
    // is no page), or once only, after the first.
    void afterEachPage(const std::function<void()> &done);
    void afterFirstPage(const std::function<void()> &done);

    // Saves the table through Save's dialog as a user would, to path, and
    // returns the success box's informative text; on anything else, a text
    // beginning "Save failed:" that says what happened.
    QString saveSitemap(const QString &path);

    // Each row's outcome in words, empty for a row not yet fetched.
    QStringList explanations() const;

    QVector<TableRow> rows() const;
    // The URL column, row by row.
    QStringList urls() const;
};

#endif
