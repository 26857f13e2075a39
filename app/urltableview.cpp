/*
 * Adds tool tips, copying and opening to the URL table. A ToolTipDelegate builds each tool tip
 * only when asked, through cellToolTip, from the row's OutcomeRole data. Two actions on the table
 * serve both Ctrl+C and the context menu, and they read addresses from the Url column of the
 * selected or current row.
 */
#include "app/urltableview.h"

#include "crawl/crawlsummary.h"
#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

namespace {

// Tool tips made from a row's outcome when they are asked for: a crawl of
// thousands of rows keeps no text for them.
class ToolTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // Help events other than tool tips, such as What's This, go to the base delegate.
        if (!event || !view || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.isValid() ? cellToolTip(index) : QString();
        QToolTip::showText(event->globalPos(), text, view, option.rect);
        // An empty text hides any shown tip, and returning false then reports the event as
        // unhandled.
        event->setAccepted(!text.isEmpty());
        return event->isAccepted();
    }
};

QString addressOf(const QModelIndex &cell)
{
    // Any cell reads the address from its row's Url column, so a tip or a copy works from every
    // column.
    return cell.siblingAtColumn(UrlColumn).data(Qt::DisplayRole).toString();
}

} // namespace

QString cellToolTip(const QModelIndex &cell)
{
    // The outcome lives on the Url cell under OutcomeRole; a row not yet fetched has no data there
    // and gets an empty outcome.
    const QVariant data = cell.siblingAtColumn(UrlColumn).data(OutcomeRole);
    const QString outcome = data.isValid() ? outcomeDetails(data.value<PageOutcome>()) : QString();
    if (cell.column() != UrlColumn)
        return outcome;
    const QString address = addressOf(cell);
    // For example, the Url cell of a fetched row shows the address, a newline, then the details,
    // while an unfetched row shows the address alone.
    return outcome.isEmpty() ? address : address + QLatin1Char('\n') + outcome;
}

QString selectedAddresses(const QAbstractItemView &view)
{
    const QItemSelectionModel *selection = view.selectionModel();
    if (!selection)
        return QString();
    // selectedRows gives only rows whose every column is selected, which the table's row selection
    // provides.
    QModelIndexList rows = selection->selectedRows(UrlColumn);
    // Selection order follows the clicks, so rows are sorted; picking row 5 and then row 2 still
    // copies row 2's address first.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList addresses;
    for (const QModelIndex &row : std::as_const(rows))
        addresses.append(addressOf(row));
    return addresses.join(QLatin1Char('\n'));
}

UrlTableView::UrlTableView(QTableView *table)
    : QObject(table)
    , m_table(table)
    , m_copy(new QAction(QStringLiteral("Copy address"), table))
    , m_open(new QAction(QStringLiteral("Open in browser"), table))
{
    table->setItemDelegate(new ToolTipDelegate(table));

    m_copy->setShortcut(QKeySequence::Copy);
    // Limits Ctrl+C to when the table or one of its children has focus, so copying in the line
    // edits is left alone.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copy, &QAction::triggered, this, &UrlTableView::copyAddresses);
    connect(m_open, &QAction::triggered, this, &UrlTableView::openAddress);
    table->addAction(m_copy);
    table->addAction(m_open);
    // The right-click menu lists the table's actions in the order they were added.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void UrlTableView::copyAddresses() const
{
    const QString addresses = selectedAddresses(*m_table);
    // An empty selection leaves the clipboard as it was.
    if (!addresses.isEmpty())
        QGuiApplication::clipboard()->setText(addresses);
}

void UrlTableView::openAddress() const
{
    // The row the menu was opened on: a right click makes it the current one.
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid())
        QDesktopServices::openUrl(QUrl(addressOf(current), QUrl::TolerantMode));
}
