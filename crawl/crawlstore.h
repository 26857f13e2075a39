#ifndef CARTOLLE_CRAWL_CRAWLSTORE_H
#define CARTOLLE_CRAWL_CRAWLSTORE_H

#include "crawl/linkextractor.h"
#include "crawl/pageoutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVector>

#include <vector>

// What a crawl keeps between runs, as the engine sees it: the pages of
// earlier runs, to ask them again conditionally and date their changes,
// and the progress of this run, to go on after an interruption. The engine
// calls it at fixed points of a crawl and works the same without one; what
// holds it (a database file) lives above the engine.
class CrawlStore
{
public:
    virtual ~CrawlStore() = default;

    // One row of a table as a crawl left it.
    struct Row
    {
        QString url;
        QString depth;
        QString priority;
        QString frequency;
        bool hasOutcome = false;
        PageOutcome outcome;
        // The digest of a listed page (its bytes, or its rendered text), by
        // which a later page is found to be the same page.
        QByteArray fingerprint;
    };

    // Called when a crawl begins: the rows of a run that was cut short and
    // the cursor it had reached, to go on from; no rows to start afresh.
    virtual std::vector<Row> interruptedRows(quint32 *cursor) = 0;

    // Before a row's address is fetched: request lines that make the fetch
    // conditional (If-None-Match, If-Modified-Since), none for a page the
    // store does not know.
    virtual QList<QByteArray> conditionalHeaders(const QString &address) = 0;

    // As soon as a page's answer has arrived, perhaps long before its
    // turn: the links it gave when the store last read it if the answer
    // says it has not changed since (a 304), none otherwise. They are
    // fetched ahead, as the links a page answered in full are.
    virtual QVector<QString> unchangedLinks(const QString &address, QByteArrayView answer) = 0;

    // After a page's answer is read, before its outcome is kept and its
    // links are queued. The store may change the reading: a 304 becomes
    // the page and links it answered last time, and a page without a
    // Last-Modified is dated by its last change. The store may keep a
    // shallow copy of the answer until it has written what it needs.
    virtual void pageRead(const QString &address, const QByteArray &answer, PageReading *page) = 0;

    // A row was added to the table.
    virtual void rowAdded(int row, const QString &url, const QString &depth, const QString &priority,
                          const QString &frequency) = 0;
    // A row's outcome was kept, with the digest of a listed page (empty for
    // any other row).
    virtual void outcomeKept(int row, const PageOutcome &outcome, const QByteArray &fingerprint) = 0;
    // Every row above cursor has been applied.
    virtual void cursorMoved(quint32 cursor) = 0;
};

#endif
