/*
 * Keeps a copy of the table model's Url column beside it: one text per row, in row order, and a
 * count of how many rows hold each text, so contains() is a single hash lookup. watch() connects
 * to the model's signals and reads every row once. After that, inserted rows, removed rows and
 * edited Url cells adjust both structures in place, while a reset, a layout change or a move
 * rereads the whole column. Because texts are counted, a text stays known until the last row
 * holding it is gone.
 */
#include "crawl/urlindex.h"

#include "crawl/urlcolumns.h"

#include <QAbstractItemModel>

namespace {
constexpr int urlColumn = UrlColumn;
}

// m_model is set before rebuild() runs because urlAt() reads through it; contains() means nothing
// until this has run.
void UrlIndex::watch(QAbstractItemModel *table)
{
    m_model = table;
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsRemoved(first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // A fetch's outcome, tooltip or colour leaves the text alone.
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
                    return;
                // Only a change whose column range covers the Url column matters: an edit to Depth
                // alone leaves the index untouched.
                if (topLeft.column() <= urlColumn && bottomRight.column() >= urlColumn)
                    cellsChanged(topLeft.row(), bottomRight.row());
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, &UrlIndex::rebuild);
    // These reorder rows without saying where each one went row by row, so every row is read
    // again.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &UrlIndex::rebuild);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &UrlIndex::rebuild);
    rebuild();
}

QString UrlIndex::urlAt(int row) const
{
    return m_model->data(m_model->index(row, urlColumn), Qt::DisplayRole).toString();
}

void UrlIndex::add(const QString &url)
{
    // QHash's operator[] starts a missing text at 0, so the first row holding it brings the count
    // to 1.
    ++m_counts[url];
}

void UrlIndex::drop(const QString &url)
{
    const auto it = m_counts.find(url);
    // The key is erased when its count reaches zero, which makes contains() false; a text that was
    // never counted is ignored.
    if (it != m_counts.end() && --it.value() == 0)
        m_counts.erase(it);
}

void UrlIndex::rebuild()
{
    m_rows.clear();
    m_counts.clear();
    const int rows = m_model->rowCount();
    m_rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        m_rows.append(urlAt(row));
        add(m_rows.constLast());
    }
}

void UrlIndex::rowsInserted(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QString url = urlAt(row);
        // The model already holds the new rows when this runs; inserting them in ascending order
        // keeps m_rows aligned, e.g. rows 3 to 4 go in at 3, then at 4.
        m_rows.insert(row, url);
        add(url);
    }
}

void UrlIndex::rowsRemoved(int first, int last)
{
    // The rows are already gone from the model, so their texts come from m_rows; end is clamped to
    // m_rows' size.
    const int end = qMin(last + 1, int(m_rows.size()));
    for (int row = first; row < end; ++row)
        drop(m_rows.at(row));
    if (first < end)
        m_rows.remove(first, end - first);
}

void UrlIndex::cellsChanged(int firstRow, int lastRow)
{
    for (int row = firstRow; row <= lastRow && row < m_rows.size(); ++row) {
        const QString now = urlAt(row);
        // An unchanged text needs no drop and add.
        if (now == m_rows.at(row))
            continue;
        drop(m_rows.at(row));
        add(now);
        m_rows[row] = now;
    }
}
