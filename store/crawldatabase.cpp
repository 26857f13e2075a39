// The store speaks to the SQLite library itself rather than through Qt's
// SQL module: opening a file must tell a locked store (SQLITE_BUSY) from a
// damaged one (SQLITE_CORRUPT) from one that is no database at all
// (SQLITE_NOTADB), and only the library's own result codes say which; its
// prepared statements are also the few lines a row costs, with no driver
// plugin to find at run time.

#include "store/crawldatabase.h"

#include "crawl/contentfingerprint.h"
#include "store/outcomebytes.h"
#include "web/httpdate.h"
#include "web/httpresponse.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <vector>

namespace {

// Progress is committed at least this often while pages are applied.
constexpr qint64 commitIntervalMs = 1000;
// Writes queued at most, and answer bytes they may hold, before the crawl
// waits for the writer.
constexpr size_t maxQueuedWrites = 4096;
constexpr qint64 maxQueuedBytes = 16 * 1024 * 1024;
// The writer is woken when this many writes wait, and looks anyway after writeWaitMs.
constexpr size_t writeBatch = 256;
constexpr int writeWaitMs = 50;
// Pages looked up for requests and not read yet, at most (fetches that failed leave theirs).
constexpr qsizetype maxLookedUp = 1024;

const char schema[] = R"(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE pages (
    address TEXT PRIMARY KEY,
    etag TEXT,
    last_modified TEXT,
    fingerprint INTEGER,
    first_seen TEXT,
    last_changed TEXT,
    links TEXT,
    outcome BLOB,
    seen_run INTEGER,
    change TEXT
);
CREATE TABLE rows (
    row INTEGER PRIMARY KEY,
    address TEXT,
    depth TEXT,
    priority TEXT,
    frequency TEXT,
    status INTEGER,
    outcome BLOB,
    digest BLOB
);
)";

QString dateText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toString(Qt::ISODate) : QString();
}

QDateTime dateOf(const QString &text)
{
    if (text.isEmpty())
        return QDateTime();
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    date.setTimeSpec(Qt::UTC);
    return date;
}

} // namespace

// One prepared statement, reset after each use. Every use binds every
// parameter, so a reset leaves the bindings alone.
class CrawlDatabase::Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { m_ok = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(m_statement); }
    bool isOk() const { return m_ok; }

    // Text and blobs are read by SQLite where they are, held here until the
    // parameter is bound again, rather than copied by it.
    Statement &bind(int i, const QString &text)
    {
        if (text.isNull()) {
            sqlite3_bind_null(m_statement, i);
        } else {
            const QByteArray &utf8 = held(i) = text.toUtf8();
            sqlite3_bind_text(m_statement, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        }
        return *this;
    }
    Statement &bind(int i, const QByteArray &bytes)
    {
        const QByteArray &blob = held(i) = bytes;
        sqlite3_bind_blob(m_statement, i, blob.constData(), int(blob.size()), SQLITE_STATIC);
        return *this;
    }
    Statement &bind(int i, qint64 value)
    {
        sqlite3_bind_int64(m_statement, i, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(m_statement); }
    // Runs a statement that returns no rows; false on an error.
    bool run()
    {
        const int result = step();
        reset();
        return result == SQLITE_DONE;
    }
    void reset() { sqlite3_reset(m_statement); }

    QString text(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
    }
    QByteArray blob(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

private:
    QByteArray &held(int i)
    {
        if (size_t(i) >= m_held.size())
            m_held.resize(size_t(i) + 1);
        return m_held[size_t(i)];
    }

    sqlite3_stmt *m_statement = nullptr;
    bool m_ok = false;
    std::vector<QByteArray> m_held; // by parameter number, from 1
};

CrawlDatabase::CrawlDatabase() = default;

CrawlDatabase::~CrawlDatabase()
{
    // What was applied since the last commit is kept: a run stopped with
    // Ctrl+C goes on from there with --resume.
    stopWriter();
    if (m_inTransaction) {
        writeCursor();
        exec("COMMIT");
    }
    m_findPage.reset();
    m_insertPage.reset();
    m_updatePage.reset();
    m_touchPage.reset();
    m_insertRow.reset();
    m_updateRow.reset();
    m_setCursor.reset();
    sqlite3_close(m_db);
}

bool CrawlDatabase::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString CrawlDatabase::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString CrawlDatabase::problem() const
{
    std::lock_guard<std::mutex> database(m_databaseMutex);
    return m_problem;
}

// With the database locked (or before the writer has started).
void CrawlDatabase::fail(const char *what)
{
    if (m_problem.isEmpty())
        m_problem = QStringLiteral("The store %1 could not be written (%2): %3")
                        .arg(QDir::toNativeSeparators(m_path), QLatin1String(what), lastError());
}

CrawlDatabase::Statement &CrawlDatabase::prepared(std::unique_ptr<Statement> &slot, const char *sql)
{
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    return *slot;
}

QString CrawlDatabase::open(const QString &path, const QString &startAddress, bool resume)
{
    m_path = path;
    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    const bool existed = file.exists();
    if (existed && !file.isFile())
        return QStringLiteral("The store %1 is not a file.").arg(name);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
        return QStringLiteral("The store %1 cannot be opened: %2").arg(name, lastError());
    sqlite3_extended_result_codes(m_db, 0);
    // The lock taken at the first write is held until the store is closed,
    // so a second run on the same file is turned away; the WAL then needs
    // no shared-memory file.
    exec("PRAGMA locking_mode=EXCLUSIVE");

    const QString problem = existed ? validate() : create();
    if (!problem.isEmpty())
        return problem;
    exec("PRAGMA synchronous=NORMAL");
    // New addresses land all over the address index: once it outgrows
    // SQLite's 2 MB page cache, each insert reads pages back from the file.
    // With 12 MB, a first crawl of bench_crawl's 100,000-page site into a
    // new store took 9 % more time than without a store over HTTP/1.1 and
    // 15 % over HTTP/2, against 22 % and 20 % with the default cache, for
    // 16 MB more at the peak instead of 5 MB; a 10,000-page store fits either.
    exec("PRAGMA cache_size=-12288");
    if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return QStringLiteral("The store %1 is in use by another run.").arg(name);
    m_inTransaction = true;
    m_sinceCommit.start();
    return beginRun(startAddress, resume);
}

QString CrawlDatabase::validate()
{
    const QString name = QDir::toNativeSeparators(m_path);
    // Reading the header is the first read: it tells a file in use, one
    // that is no database, and one of another program or version apart.
    int result = SQLITE_OK;
    const auto pragma = [this, &result](const char *sql) {
        sqlite3_stmt *statement = nullptr;
        result = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        const int value = result == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
        sqlite3_finalize(statement);
        return value;
    };
    const int appId = pragma("PRAGMA application_id");
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
        return QStringLiteral("The store %1 is in use by another run.").arg(name);
    if (result != SQLITE_ROW)
        return QStringLiteral("%1 is not a Cartolle store, or it is damaged: %2").arg(name, lastError());
    const int version = pragma("PRAGMA user_version");
    if (appId != applicationId)
        return QStringLiteral("%1 is not a Cartolle store.").arg(name);
    if (version != schemaVersion)
        return QStringLiteral("The store %1 was written by another version of Cartolle (store version %2; "
                              "this one reads version %3).")
            .arg(name)
            .arg(version)
            .arg(schemaVersion);
    Statement check(m_db, "PRAGMA quick_check");
    if (!check.isOk() || check.step() != SQLITE_ROW || check.text(0) != QLatin1String("ok"))
        return QStringLiteral("%1 is not a Cartolle store, or it is damaged: %2")
            .arg(name, check.isOk() ? check.text(0) : lastError());
    return QString();
}

QString CrawlDatabase::create()
{
    const QString script = QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA application_id=%1; PRAGMA user_version=%2;")
                               .arg(applicationId)
                               .arg(schemaVersion);
    if (!exec(script.toLatin1().constData()) || !exec(schema))
        return QStringLiteral("The store %1 cannot be made: %2").arg(QDir::toNativeSeparators(m_path), lastError());
    return QString();
}

QString CrawlDatabase::meta(const char *key)
{
    Statement get(m_db, "SELECT value FROM meta WHERE key = ?");
    get.bind(1, QString::fromLatin1(key));
    return get.step() == SQLITE_ROW ? get.text(0) : QString();
}

QString CrawlDatabase::setMeta(const char *key, const QString &value)
{
    Statement set(m_db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    set.bind(1, QString::fromLatin1(key)).bind(2, value);
    if (!set.run()) {
        fail("meta");
        return m_problem;
    }
    return QString();
}

QString CrawlDatabase::beginRun(const QString &startAddress, bool resume)
{
    const QString name = QDir::toNativeSeparators(m_path);
    const QString site = meta("site");
    if (!site.isEmpty() && site != startAddress)
        return QStringLiteral("The store %1 holds the crawl of %2, not of %3.").arg(name, site, startAddress);
    m_run = meta("run").toInt();
    m_lastDoneRun = meta("last_done_run").toInt();
    m_resuming = resume && meta("state") == QLatin1String("crawling");
    // A first run asks nothing of an empty table, page after page.
    Statement any(m_db, "SELECT 1 FROM pages LIMIT 1");
    m_knowsPages = any.step() == SQLITE_ROW;
    if (m_resuming) {
        m_runStarted = dateOf(meta("started"));
        m_runStartedText = dateText(m_runStarted);
        return QString();
    }
    ++m_run;
    m_runStarted = QDateTime::currentDateTimeUtc();
    m_runStarted.setMSecsSinceEpoch(m_runStarted.toMSecsSinceEpoch() / 1000 * 1000);
    m_runStartedText = dateText(m_runStarted);
    if (!exec("DELETE FROM rows")) {
        fail("rows");
        return m_problem;
    }
    for (const auto &[key, value] : {std::pair{"site", startAddress}, {"run", QString::number(m_run)},
                                     {"state", QStringLiteral("crawling")}, {"started", dateText(m_runStarted)},
                                     {"cursor", QStringLiteral("0")}}) {
        if (!setMeta(key, value).isEmpty())
            return m_problem;
    }
    commitAndBegin();
    return m_problem;
}

void CrawlDatabase::writeCursor()
{
    if (!m_unwrittenCursor)
        return;
    Statement &set = prepared(m_setCursor, "INSERT OR REPLACE INTO meta (key, value) VALUES ('cursor', ?)");
    if (!set.bind(1, QString::number(*m_unwrittenCursor)).run())
        fail("cursor");
    m_unwrittenCursor.reset();
}

void CrawlDatabase::commitAndBegin()
{
    writeCursor();
    if (m_inTransaction && !exec("COMMIT"))
        fail("commit");
    m_inTransaction = exec("BEGIN");
    m_sinceCommit.start();
}

std::vector<CrawlStore::Row> CrawlDatabase::interruptedRows(quint32 *cursor)
{
    std::vector<Row> rows;
    *cursor = 0;
    if (!m_resuming)
        return rows;
    std::lock_guard<std::mutex> database(m_databaseMutex);
    Statement all(m_db, "SELECT address, depth, priority, frequency, outcome, digest FROM rows ORDER BY row");
    while (all.step() == SQLITE_ROW) {
        Row row{all.text(0), all.text(1), all.text(2), all.text(3), false, PageOutcome(), QByteArray()};
        if (!all.isNull(4))
            row.hasOutcome = outcomeOf(all.blob(4), &row.outcome);
        if (!all.isNull(5))
            row.fingerprint = all.blob(5);
        rows.push_back(std::move(row));
    }
    *cursor = meta("cursor").toUInt();
    return rows;
}

bool CrawlDatabase::findPage(const QString &address, KnownPage *page)
{
    // A page of this run is written once, when it is read: what is looked
    // up is what earlier runs left, whatever the writer has yet to write.
    if (!m_knowsPages)
        return false;
    std::lock_guard<std::mutex> database(m_databaseMutex);
    Statement &find = prepared(m_findPage, "SELECT etag, last_modified, fingerprint, last_changed, links, outcome "
                                           "FROM pages WHERE address = ?");
    find.bind(1, address);
    const bool found = find.step() == SQLITE_ROW;
    if (found) {
        page->etag = find.text(0);
        page->lastModified = find.text(1);
        page->fingerprint = find.integer(2);
        page->lastChanged = dateOf(find.text(3));
        page->links = find.text(4);
        page->hasOutcome = outcomeOf(find.blob(5), &page->outcome);
    }
    find.reset();
    return found;
}

CrawlDatabase::KnownPage CrawlDatabase::lookedUp(const QString &address, bool take)
{
    const auto looked = m_lookedUp.find(address);
    if (looked == m_lookedUp.end()) {
        KnownPage page;
        page.found = findPage(address, &page);
        return take ? page : *m_lookedUp.insert(address, page);
    }
    if (!take)
        return *looked;
    KnownPage page = std::move(*looked);
    m_lookedUp.erase(looked);
    return page;
}

QList<QByteArray> CrawlDatabase::conditionalHeaders(const QString &address)
{
    QList<QByteArray> lines;
    if (!m_knowsPages)
        return lines;
    // Looked up once, before the request: kept for when the answer comes
    // and when the page's turn comes. A fetch that fails leaves its page
    // here; the few it may hold are let go together.
    if (m_lookedUp.size() >= maxLookedUp)
        m_lookedUp.clear();
    const KnownPage page = lookedUp(address, false);
    if (!page.etag.isNull())
        lines.append("If-None-Match: " + page.etag.toLatin1());
    if (!page.lastModified.isNull())
        lines.append("If-Modified-Since: " + page.lastModified.toLatin1());
    return lines;
}

namespace {

QVector<QString> linksOf(const QString &stored)
{
    QVector<QString> links;
    if (!stored.isEmpty()) {
        for (const QString &link : stored.split(QLatin1Char('\n')))
            links.append(link);
    }
    return links;
}

} // namespace

QVector<QString> CrawlDatabase::unchangedLinks(const QString &address, QByteArrayView answer)
{
    if (!m_knowsPages || responseStatus(answer) != 304)
        return QVector<QString>();
    const KnownPage known = lookedUp(address, false);
    return known.found && known.hasOutcome ? linksOf(known.links) : QVector<QString>();
}

void CrawlDatabase::pageRead(const QString &address, const QByteArray &answer, PageReading *page)
{
    const KnownPage known = m_knowsPages ? lookedUp(address, true) : KnownPage();
    const bool isKnown = known.found;
    if (isKnown && known.hasOutcome && responseStatus(answer) == 304) {
        // Not modified: the page and the links it gave last time.
        page->outcome = known.outcome;
        page->links = linksOf(known.links);
        post([this, address] {
            std::lock_guard<std::mutex> database(m_databaseMutex);
            Statement &touch =
                prepared(m_touchPage, "UPDATE pages SET seen_run = ?, change = 'unchanged' WHERE address = ?");
            if (!touch.bind(1, qint64(m_run)).bind(2, address).run())
                fail("pages");
        });
        if (page->outcome.isPage() && !page->outcome.lastModified.isValid() && known.lastChanged.isValid())
            page->outcome.lastModified = known.lastChanged;
    } else if (page->outcome.isPage()) {
        if (!isKnown) {
            // A page seen for the first time has no date of change yet: its
            // validators, its fingerprint when the reading took none, and the
            // page are all worked out and written on the writer's thread.
            post(
                [this, address, answer, links = page->links, outcome = page->outcome,
                 taken = page->textFingerprint] {
                    writePage(address, validatorsOf(answer), links, outcome, false,
                              qint64(taken ? *taken : contentFingerprint(answer)), QDateTime(),
                              QStringLiteral("new"));
                },
                answer.size());
            return;
        }
        // The fingerprint as taken when the page was read, or taken now (a
        // known page's date depends on it); the writer holds no answer then.
        const qint64 fingerprint = qint64(page->textFingerprint ? *page->textFingerprint : contentFingerprint(answer));
        const bool changed = isKnown && fingerprint != known.fingerprint;
        const QDateTime lastChanged = !isKnown ? QDateTime() : changed ? m_runStarted : known.lastChanged;
        const QString change = !isKnown ? QStringLiteral("new") : changed ? QStringLiteral("changed")
                                                                            : QStringLiteral("unchanged");
        post([this, address, validators = validatorsOf(answer), links = page->links, outcome = page->outcome, isKnown,
              fingerprint, lastChanged, change] {
            writePage(address, validators, links, outcome, isKnown, fingerprint, lastChanged, change);
        });
        // A page without a sane Last-Modified is dated by the last change
        // the store saw, and not at all before it has seen one.
        if (!page->outcome.lastModified.isValid() && lastChanged.isValid())
            page->outcome.lastModified = lastChanged;
    }
}

CrawlDatabase::Validators CrawlDatabase::validatorsOf(QByteArrayView answer)
{
    const ResponseHead head = parseResponseHead(answer);
    return {head.etag.isEmpty() ? QString() : head.etag, head.lastModified.isEmpty() ? QString() : head.lastModified};
}

void CrawlDatabase::writePage(const QString &address, const Validators &validators, const QVector<QString> &pageLinks,
                              const PageOutcome &outcome, bool known, qint64 fingerprint, const QDateTime &lastChanged,
                              const QString &change)
{
    const QString links = pageLinks.join(QLatin1Char('\n'));
    const QString &etag = validators.etag;
    const QString &lastModified = validators.lastModified;
    const QByteArray outcomeData = outcomeBytes(outcome);
    std::lock_guard<std::mutex> database(m_databaseMutex);
    if (known) {
        Statement &update = prepared(m_updatePage,
                                     "UPDATE pages SET etag = ?, last_modified = ?, fingerprint = ?, "
                                     "last_changed = ?, links = ?, outcome = ?, seen_run = ?, change = ? "
                                     "WHERE address = ?");
        update.bind(1, etag).bind(2, lastModified).bind(3, fingerprint);
        update.bind(4, lastChanged == m_runStarted ? m_runStartedText : dateText(lastChanged));
        update.bind(5, links).bind(6, outcomeData).bind(7, qint64(m_run)).bind(8, change);
        if (!update.bind(9, address).run())
            fail("pages");
    } else {
        Statement &insert = prepared(m_insertPage,
                                     "INSERT INTO pages (address, etag, last_modified, fingerprint, first_seen, "
                                     "last_changed, links, outcome, seen_run, change) "
                                     "VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?)");
        insert.bind(1, address).bind(2, etag).bind(3, lastModified).bind(4, fingerprint);
        insert.bind(5, m_runStartedText).bind(6, links).bind(7, outcomeData);
        if (!insert.bind(8, qint64(m_run)).bind(9, change).run())
            fail("pages");
    }
}

void CrawlDatabase::rowAdded(int row, const QString &url, const QString &depth, const QString &priority,
                             const QString &frequency)
{
    post([this, row, url, depth, priority, frequency] {
        std::lock_guard<std::mutex> database(m_databaseMutex);
        Statement &insert = prepared(m_insertRow, "INSERT OR REPLACE INTO rows (row, address, depth, priority, "
                                                  "frequency) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, qint64(row)).bind(2, url).bind(3, depth).bind(4, priority);
        if (!insert.bind(5, frequency).run())
            fail("rows");
    });
}

void CrawlDatabase::outcomeKept(int row, const PageOutcome &outcome, const QByteArray &fingerprint)
{
    post([this, row, outcome, fingerprint] {
        const QByteArray outcomeData = outcomeBytes(outcome);
        std::lock_guard<std::mutex> database(m_databaseMutex);
        Statement &update = prepared(m_updateRow, "UPDATE rows SET status = ?, outcome = ?, digest = ? WHERE row = ?");
        update.bind(1, qint64(outcome.status)).bind(2, outcomeData).bind(3, fingerprint);
        if (!update.bind(4, qint64(row)).run())
            fail("rows");
    });
}

void CrawlDatabase::cursorMoved(quint32 cursor)
{
    // The cursor goes with the rows and outcomes written before it, and a
    // commit comes only after it: what is committed is always a state the
    // crawl was in.
    // Only the last cursor before a commit is written.
    post([this, cursor] {
        std::lock_guard<std::mutex> database(m_databaseMutex);
        m_unwrittenCursor = cursor;
        if (m_sinceCommit.elapsed() >= commitIntervalMs)
            commitAndBegin();
    });
}

void CrawlDatabase::post(std::function<void()> write, qint64 bytes)
{
    std::unique_lock<std::mutex> queue(m_queueMutex);
    if (!m_writer.joinable())
        m_writer = std::thread(&CrawlDatabase::writeLoop, this);
    m_queueChanged.wait(queue, [this] { return m_queue.size() < maxQueuedWrites && m_queuedBytes < maxQueuedBytes; });
    m_queue.emplace_back(std::move(write), bytes);
    m_queuedBytes += bytes;
    // The writer is woken for a batch, not for every row: it looks by itself
    // a little later for what came meanwhile.
    if (m_queue.size() >= writeBatch || m_queuedBytes >= maxQueuedBytes / 2)
        m_queueChanged.notify_all();
}

void CrawlDatabase::drain()
{
    std::unique_lock<std::mutex> queue(m_queueMutex);
    m_draining = true;
    m_queueChanged.notify_all();
    m_queueChanged.wait(queue, [this] { return m_queue.empty() && !m_writing; });
    m_draining = false;
}

void CrawlDatabase::writeLoop()
{
    std::unique_lock<std::mutex> queue(m_queueMutex);
    for (;;) {
        m_queueChanged.wait_for(queue, std::chrono::milliseconds(writeWaitMs),
                                [this] {
                                    return m_stopping || m_queue.size() >= writeBatch
                                        || m_queuedBytes >= maxQueuedBytes / 2 || (m_draining && !m_queue.empty());
                                });
        if (m_queue.empty()) {
            if (m_stopping)
                return; // every write made
            continue;
        }
        // The whole queue at once: the crawl adds to a new one meanwhile.
        std::deque<std::pair<std::function<void()>, qint64>> batch;
        batch.swap(m_queue);
        m_writing = true;
        queue.unlock();
        qint64 bytes = 0;
        for (auto &[write, held] : batch) {
            write();
            write = nullptr; // and let go of what it held
            bytes += held;
        }
        batch.clear();
        queue.lock();
        m_writing = false;
        m_queuedBytes -= bytes;
        m_queueChanged.notify_all();
    }
}

void CrawlDatabase::stopWriter()
{
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard<std::mutex> queue(m_queueMutex);
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    m_writer.join();
}

QString CrawlDatabase::finishRun(Changes *changes, bool listed)
{
    drain();
    std::lock_guard<std::mutex> database(m_databaseMutex);
    *changes = Changes();
    Statement seen(m_db, "SELECT p.change, p.address FROM rows r JOIN pages p ON p.address = r.address "
                         "WHERE p.seen_run = ? ORDER BY r.row");
    seen.bind(1, qint64(m_run));
    while (seen.step() == SQLITE_ROW) {
        const QString change = seen.text(0);
        if (change == QLatin1String("new"))
            ++changes->newPages;
        else if (change == QLatin1String("changed"))
            ++changes->changed;
        else
            ++changes->unchanged;
        if (listed && change != QLatin1String("unchanged"))
            changes->lines.append(change + QLatin1Char('\t') + seen.text(1));
    }
    // Gone: a page of the last completed run that this one found no more,
    // or that answers 404 or 410 now.
    if (m_lastDoneRun > 0) {
        Statement gone(m_db, "SELECT p.address FROM pages p LEFT JOIN rows r ON r.address = p.address "
                             "WHERE p.seen_run >= ? AND p.seen_run < ? AND (r.row IS NULL OR r.status IN (404, 410)) "
                             "ORDER BY p.address");
        gone.bind(1, qint64(m_lastDoneRun)).bind(2, qint64(m_run));
        while (gone.step() == SQLITE_ROW) {
            ++changes->gone;
            if (listed)
                changes->lines.append(QStringLiteral("gone\t") + gone.text(0));
        }
    }
    setMeta("state", QStringLiteral("done"));
    setMeta("last_done_run", QString::number(m_run));
    commitAndBegin();
    return m_problem;
}
