#ifndef CARTOLLE_STORE_CRAWLDATABASE_H
#define CARTOLLE_STORE_CRAWLDATABASE_H

#include "crawl/crawlstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// The crawl store of cartolle-cli (--store FILE): one SQLite file that
// lasts between runs. It keeps every page a run read (its validators,
// content fingerprint, links, when it was first seen and when its content
// last changed) and the progress of the run under way (its rows, their
// outcomes, the cursor), committed at least once a second while pages are
// applied, so that a run cut short can be gone on with.
//
// Writing runs on a thread of its own, in the order the crawl asked for it:
// the crawl's thread hands over what a write needs (shared strings, the
// answer's bytes) and reads the database itself only for a page an earlier
// run knew. A crawl far ahead of its writes waits for them, so that what is
// handed over stays bounded.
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
    QString problem() const;

    std::vector<Row> interruptedRows(quint32 *cursor) override;
    QList<QByteArray> conditionalHeaders(const QString &address) override;
    QVector<QString> unchangedLinks(const QString &address, QByteArrayView answer) override;
    void pageRead(const QString &address, const QByteArray &answer, PageReading *page) override;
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
    void writeCursor();
    Statement &prepared(std::unique_ptr<Statement> &slot, const char *sql);

    // What a page an earlier run read left in the store.
    struct KnownPage
    {
        bool found = false;
        QString etag;
        QString lastModified;
        qint64 fingerprint = 0;
        QDateTime lastChanged;
        QString links;
        bool hasOutcome = false;
        PageOutcome outcome;
    };
    bool findPage(const QString &address, KnownPage *page);
    // The page as looked up for its request, or looked up now; take lets go of it.
    KnownPage lookedUp(const QString &address, bool take);
    // The validators a page answered with, to ask it again conditionally.
    struct Validators
    {
        QString etag;
        QString lastModified;
    };
    static Validators validatorsOf(QByteArrayView answer);
    void writePage(const QString &address, const Validators &validators, const QVector<QString> &links,
                   const PageOutcome &outcome, bool known, qint64 fingerprint, const QDateTime &lastChanged,
                   const QString &change);

    // Queues a write for the writer thread; waits first while too much is queued.
    void post(std::function<void()> write, qint64 bytes = 0);
    // Waits until every write queued has been made.
    void drain();
    void writeLoop();
    void stopWriter();

    sqlite3 *m_db = nullptr;
    QString m_path;
    bool m_resuming = false;
    int m_run = 0;
    int m_lastDoneRun = 0;
    QDateTime m_runStarted; // the date a page whose content changed in this run gets
    QString m_runStartedText; // as the store writes it, once
    bool m_knowsPages = false; // false: no page can be known, none is looked up
    QElapsedTimer m_sinceCommit;
    bool m_inTransaction = false;
    std::optional<quint32> m_unwrittenCursor; // the cursor as the crawl last moved it, until a commit
    QString m_problem;

    // The connection, its statements and m_problem, between the two threads.
    mutable std::mutex m_databaseMutex;
    std::thread m_writer;
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::pair<std::function<void()>, qint64>> m_queue; // each write, with the bytes it holds
    qint64 m_queuedBytes = 0;
    bool m_writing = false;  // the writer is making writes it has taken off the queue
    bool m_stopping = false;
    bool m_draining = false; // the crawl waits for every write to be made
    // Pages as looked up for their requests, until they are read.
    QHash<QString, KnownPage> m_lookedUp;

    std::unique_ptr<Statement> m_findPage;
    std::unique_ptr<Statement> m_insertPage;
    std::unique_ptr<Statement> m_updatePage;
    std::unique_ptr<Statement> m_touchPage;
    std::unique_ptr<Statement> m_insertRow;
    std::unique_ptr<Statement> m_updateRow;
    std::unique_ptr<Statement> m_setCursor;
};

#endif
