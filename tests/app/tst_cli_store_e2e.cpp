// cartolle-cli --store against a real nginx on 127.0.0.1 port 80, inside
// the test's own network namespace: runs over a site the test edits between
// them, a run killed with SIGKILL and resumed, and stores it must refuse.

#include "support/accesslog.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/nginx.h"
#include "support/sitegenerator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <sqlite3.h>

#include <signal.h>

namespace {

const QString host = QStringLiteral("127.0.0.1");

struct CliRun
{
    // -1 also stands for a run that crashed or was killed, because finishCli keeps the code only
    // after a normal exit.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString describe() const
    {
        return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
            .arg(exitCode)
            .arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

// Waits under a spy so the event loop keeps running; a run still going after 120 s is killed and
// reported as -1.
CliRun finishCli(QProcess &process)
{
    CliRun run;
    if (process.state() != QProcess::NotRunning) {
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(120000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The working directory is left at its default; every path passed in is an absolute path from a
// QTemporaryDir.
CliRun runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(CARTOLLE_CLI), arguments);
    return finishCli(process);
}

// Only the code is checked: a crash or a kill gives -1, which no expected status equals.
#define VERIFY_EXIT(run, status) QVERIFY2((run).exitCode == (status), qPrintable((run).describe()))

// Every row of the table a store holds, one text a row.
QStringList storedRows(const QString &path)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    // Opened read-only, so comparing two stores never changes either of them.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        // Ordering by row makes the lists comparable between stores, and hex() turns the outcome
        // into text that compares exactly.
        sqlite3_prepare_v2(db, "SELECT row, address, depth, priority, frequency, hex(outcome) FROM rows ORDER BY row",
                           -1, &statement, nullptr);
        // A failed prepare leaves statement null, so the loop never runs and the list comes back
        // empty.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            QStringList cells;
            for (int column = 0; column < 6; ++column)
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
            rows << cells.join(QLatin1Char(' '));
        }
        sqlite3_finalize(statement);
    }
    // Called even when the open failed, because sqlite3_open_v2 can still hand back a handle that
    // must be closed.
    sqlite3_close(db);
    return rows;
}

// Runs SQL on a file as another program would.
bool runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // sqlite3_open creates the file when it is missing, which is how the case for another
    // program's file makes a fresh database.
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Each loc of a sitemap with its lastmod (empty when it has none).
QMap<QString, QString> lastmods(const QString &path)
{
    QMap<QString, QString> dates;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return dates;
    // Elements are matched by local name only, so the same reader works for any sitemap in either
    // namespace.
    QXmlStreamReader xml(&file);
    QString loc;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("loc")) {
            loc = xml.readElementText();
            // A loc first goes in with an empty date, which is overwritten when a lastmod follows
            // it.
            dates.insert(loc, QString());
        } else if (xml.name() == QLatin1String("lastmod")) {
            dates.insert(loc, xml.readElementText());
        }
    }
    return dates;
}

// Missing or unparsable output gives an empty object, which fails any comparison with
// changeCounts.
QJsonObject changesOf(const CliRun &run)
{
    return QJsonDocument::fromJson(run.out).object().value(QStringLiteral("changes")).toObject();
}

QJsonObject changeCounts(int newPages, int changed, int unchanged, int gone)
{
    return QJsonObject{{QStringLiteral("new"), newPages},
                       {QStringLiteral("changed"), changed},
                       {QStringLiteral("unchanged"), unchanged},
                       {QStringLiteral("gone"), gone}};
}

// Wraps the body in a fixed HTML page; with a valid time, the file's modification time is set too,
// and nginx sends it as Last-Modified for static files.
bool writePage(const QString &path, const QByteArray &body, const QDateTime &modified = QDateTime())
{
    if (!writeFile(path, "<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n" + body + "\n</body></html>\n"))
        return false;
    if (!modified.isValid())
        return true;
    QFile file(path);
    // Opened read-write because setting a file's time needs an open file.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QString w3c(const QDateTime &utc)
{
    // Formats a UTC time the way a lastmod is expected here, for example
    // 2024-01-01T08:00:00+00:00.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+00:00"));
}

// The home page's links; withAdded adds a sixth link, which also changes the home page itself
// between runs.
QByteArray indexBody(bool withAdded)
{
    QByteArray body = "<a href=\"/a.html\">A</a> <a href=\"/plain/edited.html\">Edited</a>\n"
                      "<a href=\"/plain/token.html\">Token</a> <a href=\"/plain/removed.html\">Removed</a>\n"
                      "<a href=\"/plain/same.html\">Same</a>\n";
    if (withAdded)
        body += "<a href=\"/plain/added.html\">Added</a>\n";
    return body;
}

QByteArray tokenBody(const QByteArray &token)
{
    // Only the token differs between the two versions while the visible paragraph stays the same;
    // the test counts such a page as unchanged.
    return "<p>The same text for the reader.</p>\n<script>var csrf = \"" + token + "\";</script>\n"
           "<!-- served " + token + " -->";
}

} // namespace

// Each case starts its own nginx and its own temporary folders, so nothing carries over between
// cases.
class TestCliStoreEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void datesWhatChangedBetweenRuns();
    void resumesAfterKill_data();
    void resumesAfterKill();
    void refusesBadStores_data();
    void refusesBadStores();
    void refusesAStoreInUse();
};

void TestCliStoreEndToEnd::initTestCase()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
    QVERIFY2(QFileInfo(QStringLiteral(CARTOLLE_CLI)).isExecutable(), CARTOLLE_CLI);
}

void TestCliStoreEndToEnd::datesWhatChangedBetweenRuns()
{
    // The root's pages are static files with Last-Modified and ETag; those
    // under /plain/ go through nginx's SSI filter, which sends neither, as
    // generated pages do.
    QTemporaryDir root;
    const QString r = root.path();
    // Fixed UTC times given to the static files; the expected lastmods are the same values
    // formatted by w3c.
    const QDateTime january(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    const QDateTime february(QDate(2024, 2, 1), QTime(8, 0), Qt::UTC);
    const QDateTime may(QDate(2023, 5, 5), QTime(12, 30), Qt::UTC);
    QVERIFY(writePage(r + "/index.html", indexBody(false), january));
    QVERIFY(writePage(r + "/a.html", "<p>A static page.</p>", may));
    QVERIFY(writePage(r + "/plain/edited.html", "<p>First words.</p>"));
    QVERIFY(writePage(r + "/plain/token.html", tokenBody("8f3a01")));
    QVERIFY(writePage(r + "/plain/removed.html", "<p>Soon gone.</p>"));
    QVERIFY(writePage(r + "/plain/same.html", "<p>Never edited.</p>"));

    QTemporaryDir work;
    const QString log = work.filePath("access.log");
    NginxServer nginx;
    nginx.setHttpConfig(accessLogFormatConfig());
    // Every location writes to the access log, and only /plain/ goes through SSI.
    const QString started =
        nginx.start({{r, 80, {}, {}, accessLogConfig(log) + QStringLiteral("location /plain/ { ssi on; }\n")}});
    QVERIFY2(started.isEmpty(), qPrintable(started));

    const QString store = work.filePath("site.store");
    const QString sitemap = work.filePath("sitemap.xml");
    const QString changes = work.filePath("changes.tsv");
    // --quiet keeps stderr empty and --json puts the summary, with its change counts, on stdout.
    const QStringList arguments{host, "-o", sitemap, "--store", store, "--changes", changes, "--json", "--quiet"};
    const QString a = "http://127.0.0.1/a.html", edited = "http://127.0.0.1/plain/edited.html",
                  token = "http://127.0.0.1/plain/token.html", removed = "http://127.0.0.1/plain/removed.html",
                  same = "http://127.0.0.1/plain/same.html", added = "http://127.0.0.1/plain/added.html",
                  home = "http://127.0.0.1/";

    // First run: only the server's Last-Modified dates a page.
    CliRun run = runCli(arguments);
    VERIFY_EXIT(run, 0);
    // First run: all six pages are new.
    QCOMPARE(changesOf(run), changeCounts(6, 0, 0, 0));
    QMap<QString, QString> expected{{home, w3c(january)}, {a, w3c(may)}, {edited, ""},
                                    {token, ""},          {removed, ""},  {same, ""}};
    // Static pages carry their file times; the SSI pages have no Last-Modified and get no lastmod
    // the first time they are seen.
    QCOMPARE(lastmods(sitemap), expected);
    QCOMPARE(readFile(changes).count("new\t"), 6);

    // One page edited, one page's script token only, one removed, one added.
    QVERIFY(writePage(r + "/index.html", indexBody(true), february));
    QVERIFY(writePage(r + "/plain/edited.html", "<p>Second words, longer.</p>"));
    QVERIFY(writePage(r + "/plain/token.html", tokenBody("c77e92")));
    QVERIFY(QFile::remove(r + "/plain/removed.html"));
    QVERIFY(writePage(r + "/plain/added.html", "<p>Brand new.</p>"));
    // Emptying the log leaves only this run's requests to count.
    QVERIFY(QFile::resize(log, 0));

    // One second of slack, because a lastmod has whole-second precision.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    run = runCli(arguments);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    VERIFY_EXIT(run, 0);
    // One new (added), two changed (home and edited), three unchanged (a, token and same) and one
    // gone (removed).
    QCOMPARE(changesOf(run), changeCounts(1, 2, 3, 1));
    const QMap<QString, QString> second = lastmods(sitemap);
    const QDateTime editedDate = QDateTime::fromString(second.value(edited), Qt::ISODate);
    // The edited SSI page has no server date, so its lastmod is the time at which this run saw the
    // change.
    QVERIFY2(editedDate >= before && editedDate <= after, qPrintable(second.value(edited)));
    expected = {{home, w3c(february)}, {a, w3c(may)}, {edited, second.value(edited)},
                {token, ""},           {same, ""},    {added, ""}};
    QCOMPARE(second, expected);
    // The changes file lists the changed pages, then the new, then the gone, one tab-separated
    // line each; unchanged pages are not listed.
    QCOMPARE(readFile(changes), QByteArray("changed\thttp://127.0.0.1/\nchanged\t" + edited.toUtf8() + "\nnew\t"
                                           + added.toUtf8() + "\ngone\t" + removed.toUtf8() + "\n"));
    // Asked conditionally, the static page that did not change answered 304.
    QHash<QByteArray, int> notModified;
    for (const LoggedRequest &request : readAccessLog(log)) {
        if (request.status == 304)
            ++notModified[request.uri];
    }
    // Only /a.html got a 304: the home page's file time had changed, and the SSI pages send no
    // validators.
    QCOMPARE(notModified, (QHash<QByteArray, int>{{"/a.html", 1}}));

    // Third run, nothing edited: the edited page keeps its date, nothing
    // static is sent again.
    QVERIFY(QFile::resize(log, 0));
    run = runCli(arguments);
    VERIFY_EXIT(run, 0);
    // All six pages are unchanged, and the changes file is emptied rather than left holding the
    // last run's lines.
    QCOMPARE(changesOf(run), changeCounts(0, 0, 6, 0));
    // expected still holds the edited page's date from the second run, so an unchanged page keeps
    // its date.
    QCOMPARE(lastmods(sitemap), expected);
    QCOMPARE(readFile(changes), QByteArray());
    notModified.clear();
    for (const LoggedRequest &request : readAccessLog(log)) {
        if (request.status == 304)
            ++notModified[request.uri];
    }
    // The home page's validators now match as well, so it joins /a.html with one 304 each.
    QCOMPARE(notModified, (QHash<QByteArray, int>{{"/", 1}, {"/a.html", 1}}));
}

void TestCliStoreEndToEnd::resumesAfterKill_data()
{
    // Each seed selects both a different generated site and a different kill time.
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

void TestCliStoreEndToEnd::resumesAfterKill()
{
    QFETCH(quint32, seed);

    QTemporaryDir root;
    // The seed also goes into the site generator, so each row crawls a different site.
    GeneratedSite::generate(root.path(), 800, host, 40 + seed);
    NginxServer nginx;
    const QString started = nginx.start({{root.path(), 80, {}, {}, GeneratedSite::serverConfig()}});
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // A crawl slowed to 250 requests a second lasts a few seconds: long
    // enough for progress to be committed before the kill.
    QTemporaryDir work;
    const auto arguments = [&work](const QString &name) {
        return QStringList{host, "-o", work.filePath(name + ".xml"), "--store", work.filePath(name + ".store"),
                           "--rate", "250"};
    };
    // An uninterrupted run with its own store gives the rows and the sitemap that the resumed run
    // must reproduce.
    const CliRun whole = runCli(arguments("whole"));
    VERIFY_EXIT(whole, 0);

    QProcess process;
    process.start(QStringLiteral(CARTOLLE_CLI), arguments("killed"));
    QVERIFY(process.waitForStarted());
    // The kill comes 1500 to 2499 ms after the start, drawn from the row's seed so that a failure
    // can be replayed.
    const int killAfterMs = 1500 + int(QRandomGenerator(seed).bounded(1000));
    QTest::qWait(killAfterMs);
    QCOMPARE(process.state(), QProcess::Running);
    // SIGKILL cannot be caught, so only what the store had already committed survives.
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished());
    // The killed run leaves no sitemap behind.
    QVERIFY(!QFile::exists(work.filePath("killed.xml")));

    // The same arguments plus --resume; Resuming on stderr shows that it picked up the store
    // rather than starting over.
    const CliRun resumed = runCli(arguments("killed") << "--resume" << "--json");
    VERIFY_EXIT(resumed, 0);
    QVERIFY2(resumed.err.contains("Resuming: "), qPrintable(resumed.describe()));
    // The store rows and the sitemap must match the whole run's byte for byte.
    QCOMPARE(storedRows(work.filePath("killed.store")), storedRows(work.filePath("whole.store")));
    QCOMPARE(readFile(work.filePath("killed.xml")), readFile(work.filePath("whole.xml")));
    // The baseline is not empty, so two empty stores cannot pass the comparisons above.
    QVERIFY(!storedRows(work.filePath("whole.store")).isEmpty());
}

void TestCliStoreEndToEnd::refusesBadStores_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    // Damaged files and files that are not stores get different messages; a store from a newer
    // version names both versions, and a store from another site names both sites.
    QTest::newRow("truncated") << "truncated" << "is not a Cartolle store, or it is damaged";
    QTest::newRow("garbage") << "garbage" << "is not a Cartolle store, or it is damaged";
    QTest::newRow("empty file") << "empty" << "is not a Cartolle store.";
    QTest::newRow("another program's SQLite file") << "other" << "is not a Cartolle store.";
    QTest::newRow("a newer schema version") << "newer"
                                            << "was written by another version of Cartolle (store version 2; "
                                               "this one reads version 1).";
    QTest::newRow("another site") << "site" << "holds the crawl of http://127.0.0.2/, not of http://127.0.0.1/.";
}

void TestCliStoreEndToEnd::refusesBadStores()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 30, host, 5);
    NginxServer nginx;
    const QString started = nginx.start({{root.path(), 80, {}, {}, GeneratedSite::serverConfig()}});
    QVERIFY2(started.isEmpty(), qPrintable(started));

    QTemporaryDir work;
    const QString store = work.filePath("site.store");
    // These kinds start from a real store written by a successful run and then alter it.
    if (kind == "truncated" || kind == "newer" || kind == "site") {
        VERIFY_EXIT(runCli({host, "-o", work.filePath("first.xml"), "--store", store, "--quiet"}), 0);
        if (kind == "site") {
            // Changes the site key in the meta table, so the store claims another host.
            QVERIFY(runSql(store, "UPDATE meta SET value = 'http://127.0.0.2/' WHERE key = 'site'"));
        } else if (kind == "truncated") {
            QFile file(store);
            QVERIFY(file.size() > 8192);
            // Halving the file cuts off the end of the database.
            QVERIFY(file.resize(file.size() / 2));
        } else if (kind == "newer") {
            // Sets user_version to 2, the version the expected message names as newer than the one
            // the program reads.
            QVERIFY(runSql(store, "PRAGMA user_version = 2"));
        }
    } else if (kind == "garbage") {
        QByteArray bytes;
        // A fixed seed gives the same random bytes on every run.
        QRandomGenerator random(7);
        for (int i = 0; i < 20000; ++i)
            bytes += char(random.bounded(256));
        QVERIFY(writeFile(store, bytes));
    } else if (kind == "empty") {
        QVERIFY(writeFile(store, QByteArray()));
    } else if (kind == "other") {
        // A valid SQLite file holding an unrelated table and none of the store's tables.
        QVERIFY(runSql(store, "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);"
                              "INSERT INTO notes (text) VALUES ('shopping list');"));
    }
    // Snapshots of the store's bytes and of the folder's file list; both runs below must leave
    // them exactly as they are.
    const QByteArray bytes = readFile(store);
    const QStringList files = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);

    // Each bad store must be refused both by a fresh run and by --resume.
    for (const bool resume : {false, true}) {
        QStringList arguments{host, "-o", work.filePath("sitemap.xml"), "--store", store};
        if (resume)
            arguments << "--resume";
        const CliRun run = runCli(arguments);
        VERIFY_EXIT(run, 1);
        QVERIFY2(QString::fromUtf8(run.err).contains(message), qPrintable(run.describe()));
        // The message begins with the store's path, in either of the two forms the program uses.
        QVERIFY2(run.err.startsWith("The store " + QDir::toNativeSeparators(store).toUtf8())
                     || run.err.startsWith(QDir::toNativeSeparators(store).toUtf8() + " is not"),
                 qPrintable(run.describe()));
        QCOMPARE(readFile(store), bytes);
        // No new file appears in the folder, the sitemap included.
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
}

void TestCliStoreEndToEnd::refusesAStoreInUse()
{
    QTemporaryDir root;
    GeneratedSite::generate(root.path(), 200, host, 9);
    NginxServer nginx;
    const QString started = nginx.start({{root.path(), 80, {}, {}, GeneratedSite::serverConfig()}});
    QVERIFY2(started.isEmpty(), qPrintable(started));

    QTemporaryDir work;
    const QString store = work.filePath("site.store");
    // Ten requests a second: the first run is still crawling when the second starts.
    QProcess first;
    // At 10 requests a second, the first run is still crawling while it holds the store.
    first.start(QStringLiteral(CARTOLLE_CLI),
                {host, "-o", work.filePath("first.xml"), "--store", store, "--rate", "10"});
    QVERIFY(first.waitForStarted());
    // Waits until stderr shows Crawling, so the first run is under way before the second starts.
    QVERIFY(QTest::qWaitFor([&first] { return first.readAllStandardError().contains("Crawling "); }, 30000));

    const CliRun second = runCli({host, "-o", work.filePath("second.xml"), "--store", store});
    VERIFY_EXIT(second, 1);
    // The whole of stderr is this one line, and the second run writes no sitemap.
    QCOMPARE(second.err, "The store " + QDir::toNativeSeparators(store).toUtf8() + " is in use by another run.\n");
    QVERIFY(!QFile::exists(work.filePath("second.xml")));

    // The first run, stopped with Ctrl+C, keeps its progress for --resume.
    QCOMPARE(first.state(), QProcess::Running);
    // SIGINT stops the first run with exit 130, as Ctrl+C would.
    QCOMPARE(::kill(pid_t(first.processId()), SIGINT), 0);
    const CliRun stopped = finishCli(first);
    VERIFY_EXIT(stopped, 130);
    // Resuming the interrupted store must succeed and produce first.xml.
    const CliRun resumed = runCli({host, "-o", work.filePath("first.xml"), "--store", store, "--resume", "--quiet"});
    VERIFY_EXIT(resumed, 0);
    QVERIFY(QFile::exists(work.filePath("first.xml")));
}

// Runs the slots in the order they are declared.
QTEST_MAIN(TestCliStoreEndToEnd)
#include "tst_cli_store_e2e.moc"
