// The URL table: the crawl's result and its queue.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "crawl/crawlrules.h"
#include "crawl/linkextractor.h"
#include "crawl/urlcolumns.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// Centred cells get AlignCenter in TextAlignmentRole; the others keep the default alignment.
QTableWidgetItem *makeCell(const QString &text, bool centred)
{
    auto *cell = new QTableWidgetItem();
    cell->setData(Qt::DisplayRole, text);
    if (centred)
        cell->setData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
    return cell;
}

} // namespace

void MainWindow::addUrlRow(const QString &url, const QString &depth, const QString &priority,
                           const QString &frequency)
{
    // A URL that some row already holds, as urlIndex reports it, adds nothing: no row and no
    // status update.
    if (urlIndex.contains(url))
        return;

    QTableWidget *table = form->tableUrls;
    const int row = table->rowCount();
    // The new row goes at the end, at the old row count.
    table->insertRow(row);
    table->setItem(row, UrlColumn, makeCell(url, false));
    table->setItem(row, DepthColumn, makeCell(depth, true));
    table->setItem(row, PriorityColumn, makeCell(priority, true));
    table->setItem(row, FrequencyColumn, makeCell(frequency, true));

    // The status shows the new row count against crawlCursor.
    form->lblStatus->setText(progressText(table->rowCount(), crawlCursor));
}

QVector<QString> MainWindow::extractLinks(const QString &pageText, const QString &pageAddress) const
{
    // The rules are built from the start address field, the exclude field and the address of the
    // page the links came from.
    return extractSiteLinks(pageText, LinkRules{form->txtURL->text(), form->txtExclude->text(), pageAddress});
}
