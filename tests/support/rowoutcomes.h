#ifndef CARTOLLE_TESTS_ROWOUTCOMES_H
#define CARTOLLE_TESTS_ROWOUTCOMES_H

#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

// The outcome kept with a row of the window's table; a default (Failed,
// no failure) outcome when the row has none.
inline PageOutcome rowOutcome(const QTableWidget *table, int row)
{
    const QTableWidgetItem *cell = table->item(row, UrlColumn);
    return cell ? cell->data(OutcomeRole).value<PageOutcome>() : PageOutcome();
}

inline bool rowHasOutcome(const QTableWidget *table, int row)
{
    const QTableWidgetItem *cell = table->item(row, UrlColumn);
    return cell && cell->data(OutcomeRole).isValid();
}

// Every row of a table, its four cells and its outcome's words, a row a
// line: what two crawls compare to show they built the same table.
inline QStringList rowsAsText(const QAbstractItemModel &table)
{
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < UrlColumnCount; ++column)
            cells.append(table.data(table.index(row, column)).toString());
        cells.append(table.data(table.index(row, UrlColumn), Qt::ToolTipRole).toString());
        rows.append(cells.join(QLatin1String(" | ")));
    }
    return rows;
}

// Marks a row as a page that answered 200 OK with HTML, as a crawl would.
inline void markAsPage(QWidget *window, int row)
{
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    PageOutcome page;
    page.kind = PageOutcome::Kind::Page;
    page.status = 200;
    page.reason = QStringLiteral("OK");
    page.contentType = QStringLiteral("text/html");
    table->item(row, UrlColumn)->setData(OutcomeRole, QVariant::fromValue(page));
}

#endif
