#ifndef CARTOLLE_CRAWL_URLINDEX_H
#define CARTOLLE_CRAWL_URLINDEX_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

class QAbstractItemModel;

// The Url texts of the URL table, kept beside it so that the duplicate check
// does not read every row. It follows the table's model: rows added or
// removed, a Url cell edited by the user, the table emptied.
class UrlIndex : public QObject
{
    Q_OBJECT

public:
    void watch(QAbstractItemModel *table);

    bool contains(const QString &url) const { return m_counts.contains(url); }
    int rowCount() const { return m_rows.size(); }

private:
    void rebuild();
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void cellsChanged(int firstRow, int lastRow);
    QString urlAt(int row) const;
    void add(const QString &url);
    void drop(const QString &url);

    QAbstractItemModel *m_model = nullptr;
    // The Url text of each row as last seen, and how many rows hold each text
    // (the user can make two rows equal by editing one).
    QVector<QString> m_rows;
    QHash<QString, int> m_counts;
};

#endif
