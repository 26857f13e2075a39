/*
 * A flat table kept in a deque of rows; each row has four column texts, one tooltip for all its
 * cells, and an outcome stored on the Url column only. data() and setData() map each role onto one
 * of these fields. insertRows() and removeRows() wrap the deque's change in begin and end calls,
 * so that anything watching the model sees the rows change.
 */
#include "crawl/urltablemodel.h"

int UrlTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children: the table is flat.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int UrlTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : UrlColumnCount;
}

QVariant UrlTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index is turned away before m_rows is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.cells[index.column()];
    case Qt::ToolTipRole:
        // A tooltip that was never set is a null string and reads as no data rather than as empty
        // text.
        return row.toolTip.isNull() ? QVariant() : QVariant(row.toolTip);
    case OutcomeRole:
        return index.column() == UrlColumn ? row.outcome : QVariant();
    default:
        return QVariant();
    }
}

bool UrlTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        row.cells[index.column()] = value.toString();
        break;
    case Qt::ToolTipRole:
        row.toolTip = value.toString();
        break;
    case OutcomeRole:
        if (index.column() != UrlColumn)
            return false;
        row.outcome = value;
        break;
    default:
        // Alignment and the like are for a view; there is none.
        return false;
    }
    // Only the role that was set is named, so a watcher can ignore tooltip and outcome changes.
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

bool UrlTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // A row equal to rowCount() appends; a row beyond it is refused.
    if (parent.isValid() || row < 0 || row > rowCount() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    m_rows.insert(m_rows.begin() + row, size_t(count), Row());
    endInsertRows();
    return true;
}

bool UrlTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // The whole range must lie within the rows: with 5 rows, removeRows(3, 2) succeeds and
    // removeRows(4, 2) returns false.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    endRemoveRows();
    return true;
}
