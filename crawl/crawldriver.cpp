// The crawl: Begin, and the two outcomes of every fetch. The table is the
// queue; the crawl cursor walks down it one fetch at a time.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "crawl/crawlrules.h"
#include "web/cwebsocket.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int httpPort = 80;
constexpr int httpsPort = 443;
}

void MainWindow::on_cmdBegin_clicked()
{
    const StartHost start = normaliseTypedHost(form->txtURL->text());
    form->txtURL->setText(start.host);

    form->cmdBegin->setEnabled(false);
    form->txtURL->setEnabled(false);
    form->cmdReset->setEnabled(false);

    crawlCursor = 0;
    paintThrottle.turnOn();
    const QString host = form->txtURL->text();
    const QLatin1String scheme = start.secure ? QLatin1String("https://") : QLatin1String("http://");
    startRowUrl = scheme + QLatin1String("www.") + host;
    fetchPage(scheme + host + QLatin1Char('/'));
}

void MainWindow::dataRetrieved()
{
    const QString pageText = fetcher->responseText();

    if (form->tableUrls->rowCount() == 0)
        addUrlRow(startRowUrl, QStringLiteral("0"), form->cbPriority->currentText(),
                  form->cbFreq->currentText());

    const QVector<QString> links = extractLinks(pageText, pageAddress);
    for (const QString &link : links) {
        if (tableIsFull())
            break;
        const QString depth = childDepth(cellText(int(crawlCursor), 1));
        const QString priority = childPriority(cellText(int(crawlCursor), 2));
        addUrlRow(link, depth, priority, form->cbFreq->currentText());
    }

    advance();
}

void MainWindow::dataRetrievedError()
{
    advance();
}

void MainWindow::advance()
{
    ++crawlCursor;
    // A full table ends the crawl: no page left to fetch could add a row.
    if (crawlCursor < quint32(form->tableUrls->rowCount()) && !tableIsFull())
        fetchPage(cellText(int(crawlCursor), 0));
    else
        completeCrawl();
}

void MainWindow::fetchPage(const QString &address)
{
    pageAddress = address;
    request.setUrl(address, 0, QString());
    fetcher->setHost(request.host());
    fetcher->setPath(request.path());
    fetcher->setSecure(request.isSecure());
    fetcher->setPort(request.isSecure() ? httpsPort : httpPort);
    fetcher->fetch();
}

void MainWindow::completeCrawl()
{
    form->lblStatus->setText(QStringLiteral("Sitemap Generation Completed"));
    form->cmdBegin->setEnabled(true);
    form->txtURL->setEnabled(true);
    form->cmdReset->setEnabled(true);
    paintThrottle.turnOff();
}

bool MainWindow::tableIsFull() const
{
    bool ok = false;
    const int limit = form->cbMaxLinks->currentText().toInt(&ok, 10);
    return ok && form->tableUrls->rowCount() >= limit;
}
