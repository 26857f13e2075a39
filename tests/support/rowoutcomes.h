#ifndef CARTOLLE_TESTS_ROWOUTCOMES_H
#define CARTOLLE_TESTS_ROWOUTCOMES_H

#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"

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
