/*
 * Runs the main window as a thin layer over CrawlEngine. The constructor builds the form, gives
 * the engine the table's model, wires the form's inputs to engine setters, and wires the engine's
 * signals back to the status label and the table. Begin either starts or resumes a crawl, or stops
 * the running one. Each stop goes through endCrawl, which sets the status line and calls
 * showCrawling(false); showCrawling keeps the button, the locked inputs and the paint throttle in
 * step.
 */
#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "app/urltableview.h"
#include "crawl/crawlengine.h"
#include "crawl/crawlrules.h"
#include "crawl/crawlsummary.h"
#include "crawl/linkextractor.h"
#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"
#include "sitemap/maker.h"
#include "sitemap/sitemapwriter.h"
#include "web/httpclient.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , form(new MainWindowForm)
{
    form->build(this);

    // Set before the engine is created, so the model it receives already has UrlColumnCount
    // columns.
    form->tableUrls->setColumnCount(UrlColumnCount);
    engine = new CrawlEngine(form->tableUrls->model(), this);
    engine->setAdaptiveConnections();
    engine->httpClient()->setUserAgent(HttpClient::standardUserAgent(QLatin1String(Maker::productPage)));
    // Borrowed from the engine; the destructor does not delete it.
    fetcher = engine->fetcher();

    for (const QString &priority : priorityChoices())
        form->cbPriority->insertItem(form->cbPriority->count(), priority);

    const QStringList titles{QStringLiteral("Url"), QStringLiteral("Depth"),
                             QStringLiteral("Priority"), QStringLiteral("Frequency")};
    QVector<QTableWidgetItem *> headers;
    for (const QString &title : titles)
        headers.append(new QTableWidgetItem(title));
    for (QTableWidgetItem *header : headers)
        header->setData(Qt::TextAlignmentRole, int(Qt::AlignVCenter));
    for (int column = 0; column < headers.size(); ++column)
        form->tableUrls->setHorizontalHeaderItem(column, headers.at(column));
    // The three short columns keep their width; the Url column takes the rest.
    form->tableUrls->horizontalHeader()->setSectionResizeMode(UrlColumn, QHeaderView::Stretch);
    tableView = new UrlTableView(form->tableUrls);

    // Items are the numbers 1 to maxLinkChoice; if maxLinkChoice were 3, the list would read "1",
    // "2", "3" and "3" would be selected below.
    for (int limit = 1; limit <= maxLinkChoice; ++limit)
        form->cbMaxLinks->insertItem(form->cbMaxLinks->count(), QString::number(limit, 10));
    // A user who never touches the link limit gets the largest crawl it offers.
    form->cbMaxLinks->setCurrentIndex(form->cbMaxLinks->count() - 1);

    // The engine reads each choice when it needs it, so a change during a
    // crawl takes effect from then on.
    const auto linkLimit = [this](const QString &text) {
        bool ok = false;
        const int limit = text.toInt(&ok, 10);
        // Text that is not a decimal number, such as an empty combo, sets a limit of 0.
        engine->setLinkLimit(ok ? limit : 0);
    };
    connect(form->cbPriority, &QComboBox::currentTextChanged, engine, &CrawlEngine::setStartPriority);
    connect(form->cbFreq, &QComboBox::currentTextChanged, engine, &CrawlEngine::setFrequency);
    connect(form->txtExclude, &QLineEdit::textChanged, engine, &CrawlEngine::setFilterText);
    connect(form->cbMaxLinks, &QComboBox::currentTextChanged, engine, linkLimit);
    // The connections fire only on later changes, so the current values are pushed once by hand;
    // without this the engine would not see the opening choices until the user changed one.
    engine->setStartPriority(form->cbPriority->currentText());
    engine->setFrequency(form->cbFreq->currentText());
    engine->setFilterText(form->txtExclude->text());
    linkLimit(form->cbMaxLinks->currentText());

    connect(engine, &CrawlEngine::progressChanged, form->lblStatus, &QLabel::setText);
    connect(engine, &CrawlEngine::outcomeRecorded, this, &MainWindow::showOutcome);
    connect(engine, &CrawlEngine::finished, this, &MainWindow::endCrawl);

    // Only these two widgets are throttled, and the throttle stays off until showCrawling(true).
    paintThrottle.watch({form->tableUrls, form->lblStatus});
}

MainWindow::~MainWindow()
{
    delete engine;
    // MainWindowForm is not a QObject, so nothing else frees it; the widgets it points to belong
    // to the window.
    delete form;
}

void MainWindow::on_cmdBegin_clicked()
{
    // While crawling, this button is shown as Stop (showBeginAsStop), so a click here stops the
    // crawl.
    if (engine->isCrawling()) {
        stopCrawl();
        return;
    }
    // After Stop, Begin on the same host goes on from where the crawl was
    // stopped; otherwise it starts from the start page, keeping the table.
    form->lblStatus->setToolTip(QString());
    const QString typed = form->txtURL->text();
    const StartHost same = normaliseTypedHost(typed);
    // Resume only when the typed text normalises without a problem, names the host the engine last
    // crawled, and resume() succeeds; the && order calls resume() only for that same host.
    const bool resumed = same.problem.isEmpty() && same.host == engine->siteHost() && engine->resume();
    // Otherwise begin() normalises the typed text itself and reports any problem in start.problem.
    const StartHost start = resumed ? same : engine->begin(typed);
    if (!start.problem.isEmpty()) {
        form->lblStatus->setText(start.problem);
        return;
    }
    // Replaces what was typed with the normalised host, which extractLinks later reads back from
    // this field.
    form->txtURL->setText(start.host);
    if (!engine->isCrawling())
        return; // resumed with nothing left to fetch: it has ended already
    if (resumed)
        form->lblStatus->setText(progressText(engine->rowCount(), engine->crawlCursor()));
    showCrawling(true);
}

void MainWindow::stopCrawl()
{
    engine->stop();
    // The row count is read after stop(), so rows added up to the stop are counted; true lets
    // endCrawl add the summary tool tip when rows exist.
    endCrawl(stoppedText(engine->crawlCursor(), form->tableUrls->rowCount()), true);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Only a running crawl is stopped; an idle window goes straight to the base handler.
    if (engine->isCrawling())
        stopCrawl();
    QMainWindow::closeEvent(event);
}

void MainWindow::dataRetrieved()
{
    // Only forwards to the engine; the window keeps no fetch state.
    engine->pageArrived();
}

void MainWindow::dataRetrievedError()
{
    engine->pageFailed();
}

void MainWindow::setPageRenderer(PageRenderer *renderer)
{
    engine->setRenderer(renderer, RenderMode::Auto);
}

void MainWindow::endCrawl(const QString &status, bool completed)
{
    const QAbstractItemModel &table = *form->tableUrls->model();
    // For example, a stop on an empty table gets its status line but no summary tool tip.
    const bool summed = completed && table.rowCount() > 0;
    // The summary is also told how many rows sitemapRows would write.
    const CrawlSummary summary = summed ? summariseCrawl(table, sitemapRows(table).size()) : CrawlSummary();
    form->lblStatus->setText(status + renderedNote(summary.rendered));
    form->lblStatus->setToolTip(summed ? summaryText(summary) : QString());
    showCrawling(false);
}

void MainWindow::showCrawling(bool crawling)
{
    // Save is not touched here, so it stays usable during a crawl; URL and Reset are locked until
    // it ends.
    form->showBeginAsStop(crawling);
    form->txtURL->setEnabled(!crawling);
    form->cmdReset->setEnabled(!crawling);
    if (crawling)
        paintThrottle.turnOn();
    else
        paintThrottle.turnOff();
}

void MainWindow::addUrlRow(const QString &url, const QString &depth, const QString &priority,
                           const QString &frequency)
{
    engine->addUrlRow(url, depth, priority, frequency);
}

QVector<QString> MainWindow::extractLinks(const QString &pageText, const QString &pageAddress) const
{
    // Reads the host field at call time; during a crawl that field is disabled and holds the
    // normalised host set when the crawl began.
    return extractSiteLinks(pageText, LinkRules{form->txtURL->text(), form->txtExclude->text(), pageAddress});
}

void MainWindow::showOutcome(int row, const PageOutcome &outcome)
{
    // An invalid QVariant clears the foreground so real pages keep the normal text colour; every
    // other outcome gets the palette's disabled text colour.
    const QVariant colour =
        outcome.isPage() ? QVariant() : QVariant(palette().color(QPalette::Disabled, QPalette::Text));
    for (int column = 0; column < UrlColumnCount; ++column) {
        // item() gives null for cells not yet created, and those are skipped.
        if (QTableWidgetItem *cell = form->tableUrls->item(row, column))
            cell->setData(Qt::ForegroundRole, colour);
    }
}
