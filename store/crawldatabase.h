#ifndef CARTOLLE_STORE_CRAWLDATABASE_H
#define CARTOLLE_STORE_CRAWLDATABASE_H

#include "crawl/crawlstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The crawl store of cartolle-cli (--store FILE): one SQLite file that
// lasts between runs. It keeps every page a run read (its validators,
// content fingerprint, links, when it was first seen and when its content
// last changed) and the progress of the run under way (its rows, their
// outcomes, the cursor), committed at least once a second while pages are
// applied, so that a run cut short can be gone on with.
class CrawlDatabase : public CrawlStore
{
public:
    // The store's layout; a file of another version is not read.
    static constexpr int schemaVersion = 1;
    // What marks an SQLite file as a Cartolle store (PRAGMA application_id).
    static constexpr int applicationId = 0x43617274; // "Cart"

    CrawlDatabase();
    ~CrawlDatabase() override;
    CrawlDatabase(const CrawlDatabase &) = delete;
    CrawlDatabase &operator=(const CrawlDatabase &) = delete;

    // Opens the store at path, or makes it when there is no file, for a
    // crawl from startAddress, and holds it locked until the object goes.
    // With resume, a run the store holds unfinished is gone on with;
    // otherwise a new run begins. Empty on success, else why the store
    // cannot be used; a file that is not a store of this version, is
    // damaged or is in use is left as it was.
    QString open(const QString &path, const QString &startAddress, bool resume);
    // Whether open() found an unfinished run to go on with.
    bool isResuming() const { return m_resuming; }

    // What a completed run found, against the last completed run.
    struct Changes
    {
        int newPages = 0;
        int changed = 0;
        int unchanged = 0;
        int gone = 0;
        // With listed, "new", "changed" or "gone", a tab and the address:
        // new and changed pages in table order, then the gone ones.
        QStringList lines;
    };
    // Ends the run: counts what changed, lists it when asked, and marks the
    // run complete. Empty on success, else why the store could not be written.
    QString finishRun(Changes *changes, bool listed);
    // Why a write failed during the run, or empty.
    QString problem() const { return m_problem; }

    std::vector<Row> interruptedRows(quint32 *cursor) override;
    QList<QByteArray> conditionalHeaders(const QString &address) override;
    void pageRead(const QString &address, QByteArrayView answer, PageReading *page) override;
    void rowAdded(int row, const QString &url, const QString &depth, const QString &priority,
                  const QString &frequency) override;
    void outcomeKept(int row, const PageOutcome &outcome, const QByteArray &fingerprint) override;
    void cursorMoved(quint32 cursor) override;

private:
    class Statement;

    QString validate();
    QString create();
    QString beginRun(const QString &startAddress, bool resume);
    bool exec(const char *sql);
    QString setMeta(const char *key, const QString &value);
    QString meta(const char *key);
    QString lastError() const;
    void fail(const char *what);
    void commitAndBegin();
    Statement &prepared(std::unique_ptr<Statement> &slot, const char *sql);

    sqlite3 *m_db = nullptr;
    QString m_path;
    bool m_resuming = false;
    int m_run = 0;
    int m_lastDoneRun = 0;
    QDateTime m_runStarted; // the date a page whose content changed in this run gets
    bool m_knowsPages = false; // false: no page can be known, none is looked up
    QElapsedTimer m_sinceCommit;
    bool m_inTransaction = false;
    QString m_problem;

    std::unique_ptr<Statement> m_findPage;
    std::unique_ptr<Statement> m_insertPage;
    std::unique_ptr<Statement> m_updatePage;
    std::unique_ptr<Statement> m_touchPage;
    std::unique_ptr<Statement> m_insertRow;
    std::unique_ptr<Statement> m_updateRow;
    std::unique_ptr<Statement> m_setCursor;
};

#endif
