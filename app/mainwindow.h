#ifndef CARTOLLE_APP_MAINWINDOW_H
#define CARTOLLE_APP_MAINWINDOW_H

#include "app/paintthrottle.h"

#include <QMainWindow>
#include <QVector>

class CrawlEngine;
class PageRenderer;
class MainWindowForm;
class UrlTableView;
struct PageOutcome;

namespace Orv {
namespace RaVar {
namespace Web {
class CWebSocket;
}
}
}

// The one window: a face over the crawl engine. It hands the engine the
// table's model and the form's choices, and shows what the engine reports.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends a row unless the table already holds url, then rewrites the
    // progress line.
    void addUrlRow(const QString &url, const QString &depth, const QString &priority,
                   const QString &frequency);

    // The site's links on a page, absolute and in page order, each once, by
    // the host and filter fields as they read now. pageAddress is the
    // address the page was fetched from.
    QVector<QString> extractLinks(const QString &pageText, const QString &pageAddress) const;

    // Renders the pages that arrive as a shell with this renderer (auto).
    void setPageRenderer(PageRenderer *renderer);

public Q_SLOTS:
    // The outcomes of a fetch, handed to the engine (which hears the fetcher itself).
    void dataRetrieved();
    void dataRetrievedError();

private Q_SLOTS:
    void on_pushButton_2_clicked();
    void on_cmdReset_clicked();
    void on_cmdSave_clicked();
    void on_cmdBegin_clicked();

protected:
    // Closing the window stops a crawl: no fetch outlives it.
    void closeEvent(QCloseEvent *event) override;

private:
    // Stops the crawl, keeping every row and outcome; Begin goes on from there.
    void stopCrawl();
    // Ends the crawl with this status line and gives the inputs back; the
    // status line's tool tip sums up the table when it has rows to sum up.
    void endCrawl(const QString &status, bool completed);
    // Begin or Stop, and the inputs a crawl may not change.
    void showCrawling(bool crawling);
    // Greys a row the sitemap will leave out.
    void showOutcome(int row, const PageOutcome &outcome);

    MainWindowForm *form = nullptr;
    CrawlEngine *engine = nullptr;
    Orv::RaVar::Web::CWebSocket *fetcher = nullptr; // the engine's
    UrlTableView *tableView = nullptr; // the table's
    // Redraws the table and the status line a few times a second during a crawl.
    PaintThrottle paintThrottle;
};

#endif
