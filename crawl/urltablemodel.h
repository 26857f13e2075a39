#ifndef CARTOLLE_CRAWL_URLTABLEMODEL_H
#define CARTOLLE_CRAWL_URLTABLEMODEL_H

#include "crawl/urlcolumns.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <deque>

// The URL table without a window: four text columns, and for each row its
// fetch's outcome and the words that explain it. A command-line crawl keeps
// its rows here; it holds a row in a few hundred bytes.
class UrlTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    struct Row
    {
        QString cells[UrlColumnCount];
        QVariant outcome;
        QString toolTip; // the same on every cell of the row
    };
    std::deque<Row> m_rows; // grows in blocks, never copied whole
};

#endif
