#ifndef CARTOLLE_APP_URLTABLEVIEW_H
#define CARTOLLE_APP_URLTABLEVIEW_H

#include <QObject>
#include <QString>

class QAbstractItemView;
class QAction;
class QModelIndex;
class QTableView;

// What a user expects of the URL table besides reading it: hovering a cell
// tells the whole address and the row's outcome, Ctrl+C copies the selected
// addresses, and the context menu copies them or opens the address in the
// desktop's browser. It belongs to the table.
class UrlTableView : public QObject
{
public:
    explicit UrlTableView(QTableView *table);

    QAction *copyAction() const { return m_copy; }
    QAction *openAction() const { return m_open; }

private:
    void copyAddresses() const;
    void openAddress() const;

    QTableView *m_table;
    QAction *m_copy;
    QAction *m_open;
};

// The tool tip of a cell of the URL table: in the Url column the whole
// address, then the row's outcome once it was fetched; in the other columns
// the outcome alone (crawlsummary.h, outcomeDetails).
QString cellToolTip(const QModelIndex &cell);

// The addresses of the view's selected rows, in table order, one a line.
QString selectedAddresses(const QAbstractItemView &view);

#endif
