#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "crawl/crawlrules.h"
#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"
#include "web/cwebsocket.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

using Orv::RaVar::Web::CWebSocket;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , form(new MainWindowForm)
{
    form->build(this);

    fetcher = new CWebSocket(this, 0);
    connect(fetcher, &CWebSocket::dataRetrieved, this, &MainWindow::dataRetrieved);
    connect(fetcher, &CWebSocket::dataRetrievalError, this, &MainWindow::dataRetrievedError);

    form->tableUrls->setColumnCount(UrlColumnCount);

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
    form->tableUrls->horizontalHeader()->resizeSection(UrlColumn, 220);

    for (int limit = 1; limit <= maxLinkChoice; ++limit)
        form->cbMaxLinks->insertItem(form->cbMaxLinks->count(), QString::number(limit, 10));
    // A user who never touches the link limit gets the largest crawl it offers.
    form->cbMaxLinks->setCurrentIndex(form->cbMaxLinks->count() - 1);

    urlIndex.watch(form->tableUrls);
    paintThrottle.watch({form->tableUrls, form->lblStatus});
}

MainWindow::~MainWindow()
{
    delete form;
    delete fetcher;
}

QString MainWindow::cellText(int row, int column) const
{
    const QTableWidgetItem *item = form->tableUrls->item(row, column);
    return item ? item->data(Qt::DisplayRole).toString() : QString();
}

void MainWindow::recordOutcome(int row, const PageOutcome &outcome)
{
    QTableWidget *table = form->tableUrls;
    QTableWidgetItem *urlCell = table->item(row, UrlColumn);
    if (!urlCell)
        return;
    urlCell->setData(OutcomeRole, QVariant::fromValue(outcome));

    // A row the sitemap will leave out is greyed, and says why.
    const QString why = outcome.explanation();
    const QVariant colour = outcome.isPage() ? QVariant() : QVariant(palette().color(QPalette::Disabled, QPalette::Text));
    for (int column = 0; column < UrlColumnCount; ++column) {
        if (QTableWidgetItem *cell = table->item(row, column)) {
            cell->setData(Qt::ToolTipRole, why);
            cell->setData(Qt::ForegroundRole, colour);
        }
    }
}
