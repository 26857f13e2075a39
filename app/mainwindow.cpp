#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "crawl/crawlrules.h"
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

    form->tableUrls->setColumnCount(4);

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
    form->tableUrls->horizontalHeader()->resizeSection(0, 220);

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
