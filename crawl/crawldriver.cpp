// The crawl: Begin, and the two outcomes of every fetch. The table is the
// queue; the crawl cursor walks down it one fetch at a time.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "crawl/crawlrules.h"
#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"
#include "web/cwebsocket.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

void MainWindow::on_cmdBegin_clicked()
{
    const StartHost start = normaliseTypedHost(form->txtURL->text());
    if (!start.problem.isEmpty()) {
        form->lblStatus->setText(start.problem);
        return;
    }
    form->txtURL->setText(start.host);

    form->cmdBegin->setEnabled(false);
    form->txtURL->setEnabled(false);
    form->cmdReset->setEnabled(false);

    crawlCursor = 0;
    paintThrottle.turnOn();
    startRowUrl = start.startAddress;
    fetchPage(startRowUrl);
}

void MainWindow::dataRetrieved()
{
    const QString pageText = fetcher->responseText();

    if (form->tableUrls->rowCount() == 0)
        addUrlRow(startRowUrl, QStringLiteral("0"), form->cbPriority->currentText(),
                  form->cbFreq->currentText());
    recordOutcome(int(crawlCursor), outcomeOfAnswer(pageText, pageAddress, fetcher->failure()));

    const QVector<QString> links = extractLinks(pageText, pageAddress);
    for (const QString &link : links) {
        if (tableIsFull())
            break;
        const QString depth = childDepth(cellText(int(crawlCursor), DepthColumn));
        const QString priority = childPriority(cellText(int(crawlCursor), PriorityColumn));
        addUrlRow(link, depth, priority, form->cbFreq->currentText());
    }

    advance();
}

void MainWindow::dataRetrievedError()
{
    // Without a start row there is no crawl to go on with: say why.
    if (form->tableUrls->rowCount() == 0) {
        endCrawl(QStringLiteral("Could not fetch %1: %2").arg(pageAddress, fetchFailureText(fetcher->failure())));
        return;
    }
    recordOutcome(int(crawlCursor), outcomeOfFailure(fetcher->failure()));
    advance();
}

void MainWindow::advance()
{
    ++crawlCursor;
    // A full table takes no more rows, but every row in it is still fetched,
    // so that each address the sitemap lists was seen to answer.
    if (crawlCursor < quint32(form->tableUrls->rowCount()))
        fetchPage(cellText(int(crawlCursor), UrlColumn));
    else
        endCrawl(QStringLiteral("Sitemap Generation Completed"));
}

void MainWindow::fetchPage(const QString &address)
{
    pageAddress = address;
    request.setUrl(address, 0, QString());
    fetcher->setHost(request.hostName());
    fetcher->setPath(request.path());
    fetcher->setSecure(request.isSecure());
    fetcher->setPort(request.port());
    fetcher->fetch();
}

void MainWindow::endCrawl(const QString &status)
{
    form->lblStatus->setText(status);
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
