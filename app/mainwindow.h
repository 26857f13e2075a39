#ifndef CARTOLLE_APP_MAINWINDOW_H
#define CARTOLLE_APP_MAINWINDOW_H

#include "app/paintthrottle.h"
#include "crawl/urlindex.h"
#include "web/pagerequest.h"

#include <QMainWindow>
#include <QVector>

class MainWindowForm;
struct PageOutcome;

namespace Orv {
namespace RaVar {
namespace Web {
class CWebSocket;
}
}
}

// The one window. It wires the form, the fetcher and the URL table together;
// the rules behind each command live in plain functions beside it.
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

    // The site's links on a page, absolute and in page order, each once.
    // pageAddress is the address the page was fetched from.
    QVector<QString> extractLinks(const QString &pageText, const QString &pageAddress) const;

public Q_SLOTS:
    void dataRetrieved();
    void dataRetrievedError();

private Q_SLOTS:
    void on_pushButton_2_clicked();
    void on_cmdReset_clicked();
    void on_cmdSave_clicked();
    void on_cmdBegin_clicked();

private:
    void fetchPage(const QString &address);
    void advance();
    // Ends the crawl with this status line and gives the inputs back.
    void endCrawl(const QString &status);
    // Keeps the outcome of a row's fetch with the row and shows it.
    void recordOutcome(int row, const PageOutcome &outcome);
    bool tableIsFull() const;
    QString cellText(int row, int column) const;

    MainWindowForm *form = nullptr;
    Orv::RaVar::Web::CWebSocket *fetcher = nullptr;
    PageRequest request;
    quint32 crawlCursor = 0;

    // The Url texts of the table, for the duplicate check of addUrlRow.
    UrlIndex urlIndex;
    // The address of the page being fetched: the base of its relative links.
    QString pageAddress;
    // The start row's Url: the address of the first page fetched.
    QString startRowUrl;
    // Redraws the table and the status line a few times a second during a crawl.
    PaintThrottle paintThrottle;
};

#endif
