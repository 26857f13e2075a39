/*
 * Runs one crawl for cartolle-cli and turns its result into files, messages and an exit status.
 * The constructor copies the CliArguments into the CrawlEngine and its HttpClient. start() then
 * checks the output folder, any CA file and the store before calling begin(), and each failure
 * ends with its own status. While the engine runs, progress goes to standard error: on a terminal
 * as one line redrawn every 250 ms, otherwise as a plain line at most once a second. When the
 * engine reports finished, the store's run is closed, the sitemap and the list of changes are
 * written and a summary printed; interrupt() instead stops the engine and writes nothing. Every
 * path ends in end(), which emits done once.
 */
#include "app/cli/clicrawl.h"

#include "crawl/crawlrules.h"
#include "crawl/crawlsummary.h"
#include "crawl/pageoutcome.h"
#include "sitemap/maker.h"
#include "sitemap/sitemapwriter.h"
#include "web/httpclient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSslCertificate>

#include <unistd.h>

namespace {

// Converted to the locale's encoding and flushed at once, so progress lines and messages appear in
// order even when the stream is buffered.
void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// A folder the sitemap can be written into, or why not.
QString folderProblem(const QString &output)
{
    // Checked in this order: the output itself is a folder, then its parent folder is missing,
    // then the parent cannot be written to. An empty string means none of these holds.
    if (QFileInfo(output).isDir())
        return QStringLiteral("%1 is a folder: name the sitemap file in it.").arg(QDir::toNativeSeparators(output));
    // absolutePath turns a bare name such as "map.xml" into the current folder, so the checks
    // below look at a full path.
    const QFileInfo folder(QFileInfo(output).absolutePath());
    if (!folder.exists())
        return QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isDir() || !folder.isWritable())
        return QStringLiteral("The folder %1 cannot be written to.").arg(QDir::toNativeSeparators(folder.filePath()));
    return QString();
}

} // namespace

// The engine is handed the table at construction. m_table is declared before m_engine in the
// class, so the table exists before the engine is built from its address.
CliCrawl::CliCrawl(const CliArguments &arguments, PageRenderer *renderer, QObject *parent)
    : QObject(parent)
    , m_arguments(arguments)
    , m_engine(&m_table)
{
    m_engine.setRenderer(renderer, arguments.render);
    m_engine.setStartPriority(arguments.priority);
    m_engine.setFrequency(arguments.frequency);
    m_engine.setFilterText(arguments.include);
    m_engine.setExcludeTexts(arguments.excludes);
    m_engine.setLinkLimit(arguments.maxRows);
    m_engine.setObeyRobots(!arguments.ignoreRobots);
    // A positive --connections fixes the count; the default 0 lets the engine adapt it.
    if (arguments.connections > 0)
        m_engine.setConnections(arguments.connections);
    else
        m_engine.setAdaptiveConnections();
    m_engine.setRequestRate(arguments.rate);
    HttpClient *client = m_engine.httpClient();
    client->setSessionResumption(arguments.resumeTls);
    if (!arguments.proxy.isEmpty())
        client->setProxy(arguments.proxy);
    // Without --user-agent, the client gets the standard one built from Maker::productPage.
    client->setUserAgent(arguments.userAgent.isEmpty()
                             ? HttpClient::standardUserAgent(QLatin1String(Maker::productPage))
                             : arguments.userAgent);
    connect(&m_engine, &CrawlEngine::finished, this, &CliCrawl::finished);
    connect(&m_engine, &CrawlEngine::progressChanged, this, &CliCrawl::progressChanged);

    // Chooses between the redrawn line on a terminal and throttled plain lines for a log or pipe.
    m_terminal = isatty(STDERR_FILENO) == 1;
    m_redraw.setInterval(250);
    connect(&m_redraw, &QTimer::timeout, this, &CliCrawl::redrawProgress);
}

void CliCrawl::start()
{
    // Folder and CA-file problems end with BadArguments (2), and a store that cannot be opened
    // ends with CouldNotStart (1). All these checks come before anything is fetched.
    const QString problem = folderProblem(m_arguments.output);
    if (!problem.isEmpty()) {
        writeTo(stderr, problem + QLatin1Char('\n'));
        end(BadArguments);
        return;
    }
    if (!m_arguments.caFile.isEmpty()) {
        // fromPath reads PEM by default. An empty list means no certificate could be read, and
        // that is refused rather than crawling without the extra authorities.
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(m_arguments.caFile);
        if (authorities.isEmpty()) {
            writeTo(stderr, QStringLiteral("No certificate could be read from %1.\n").arg(m_arguments.caFile));
            end(BadArguments);
            return;
        }
        m_engine.httpClient()->setCaFile(m_arguments.caFile);
    }
    if (!m_arguments.store.isEmpty()) {
        const QString storeProblem = openStore();
        if (!storeProblem.isEmpty()) {
            writeTo(stderr, storeProblem + QLatin1Char('\n'));
            end(CouldNotStart);
            return;
        }
    }
    // The clock starts before begin(), so the reported seconds include the start.
    m_clock.start();
    const StartHost start = m_engine.begin(m_arguments.host);
    if (!start.problem.isEmpty()) {
        writeTo(stderr, start.problem + QLatin1Char('\n'));
        end(BadArguments);
        return;
    }
    say(QStringLiteral("Crawling %1").arg(start.startAddress));
    // When resuming, the line reports how many rows the store brought back and how far fetching
    // had got.
    if (m_store && m_store->isResuming())
        say(QStringLiteral("Resuming: %1 rows, %2 fetched.").arg(m_table.rowCount()).arg(m_engine.crawlCursor()));
    else if (m_arguments.resume)
        say(QStringLiteral("%1 holds no unfinished run: starting a new one.").arg(QDir::toNativeSeparators(m_arguments.store)));
    // There is no redraw timer when quiet or not on a terminal; progressChanged covers the second
    // case.
    if (m_terminal && !m_arguments.quiet)
        m_redraw.start();
}

QString CliCrawl::openStore()
{
    // The store is opened for the normalised start address. A host that cannot be normalised opens
    // no store and returns no problem, leaving begin() to report it with BadArguments.
    const StartHost start = normaliseTypedHost(m_arguments.host);
    if (!start.problem.isEmpty())
        return QString(); // begin() says why
    m_store = std::make_unique<CrawlDatabase>();
    const QString problem = m_store->open(m_arguments.store, start.startAddress, m_arguments.resume);
    if (!problem.isEmpty()) {
        // Reset on failure, so m_store stays null and no later step uses a half-opened store.
        m_store.reset();
        return problem;
    }
    m_engine.setStore(m_store.get());
    return QString();
}

void CliCrawl::interrupt()
{
    // main's watch timer calls this every 50 ms once the signal flag is set, and the flag stays
    // set, so each call after the end must return here.
    if (m_ended)
        return;
    m_engine.stop();
    m_redraw.stop();
    if (m_terminal && !m_arguments.quiet)
        writeTo(stderr, QStringLiteral("\n"));
    if (m_store) {
        // Closing the store commits what was applied: --resume goes on from there.
        m_engine.setStore(nullptr);
        m_store.reset();
        writeTo(stderr, QStringLiteral("Interrupted: no sitemap was written; --resume goes on from row %1.\n")
                            .arg(m_engine.crawlCursor() + 1));
        end(Interrupted);
        return;
    }
    writeTo(stderr, QStringLiteral("Interrupted: nothing was written.\n"));
    end(Interrupted);
}

void CliCrawl::progressChanged(const QString &text)
{
    // Without a terminal, a plain line at most once a second, for a log.
    if (m_terminal || m_arguments.quiet)
        return;
    // m_lastLine is invalid until the first line, so that line is always printed. After it, lines
    // that come sooner than 1000 ms are dropped, not delayed.
    if (m_lastLine.isValid() && m_lastLine.elapsed() < 1000)
        return;
    m_lastLine.start();
    say(text);
}

void CliCrawl::redrawProgress()
{
    const double seconds = m_clock.elapsed() / 1000.0;
    const quint32 fetched = m_engine.crawlCursor();
    const int rows = m_table.rowCount();
    // Widened to qint64 before multiplying, so fetched*100 cannot overflow an int. For example,
    // 150 fetched of 600 rows gives 25, and zero rows gives 0 instead of dividing by zero.
    const int percent = rows > 0 ? int(qint64(fetched) * 100 / rows) : 0;
    // \r returns to the start of the line and ESC[K erases the rest, so a shorter line leaves no
    // old characters behind.
    writeTo(stderr, QStringLiteral("\r\033[K%1 found, %2 fetched, %3%, %4 pages/s, %5 s")
                        .arg(rows)
                        .arg(fetched)
                        .arg(percent)
                        .arg(seconds > 0 ? fetched / seconds : 0.0, 0, 'f', 0)
                        .arg(seconds, 0, 'f', 1));
}

void CliCrawl::finished(const QString &status, bool completed)
{
    m_redraw.stop();
    if (m_terminal && !m_arguments.quiet) {
        // One last redraw shows the final figures before the line is closed.
        redrawProgress();
        writeTo(stderr, QStringLiteral("\n"));
    }
    // An incomplete crawl writes nothing and ends with CouldNotStart (1), with the engine's status
    // as the message.
    if (!completed) {
        writeTo(stderr, status + QLatin1Char('\n'));
        end(CouldNotStart);
        return;
    }
    say(status + renderedNote(summariseCrawl(m_table, 0).rendered));
    QString storeProblem;
    if (m_store) {
        CrawlDatabase::Changes changes;
        // A problem the store met during the crawl is reported in place of closing its run.
        // finishRun is told whether --changes names a file.
        storeProblem = m_store->problem();
        if (storeProblem.isEmpty())
            storeProblem = m_store->finishRun(&changes, !m_arguments.changes.isEmpty());
        // m_changes is assigned only here, after the store closed its run without a problem, so
        // the summary and changes file show no figures from a failed run.
        if (storeProblem.isEmpty())
            m_changes = changes;
    }
    // The sitemap is written even when the store failed; the store's problem then replaces
    // save()'s status with NotWritten (3).
    int exitStatus = save();
    if (storeProblem.isEmpty() && m_changes && !m_arguments.changes.isEmpty())
        storeProblem = keepChanges();
    if (!storeProblem.isEmpty()) {
        writeTo(stderr, storeProblem + QLatin1Char('\n'));
        exitStatus = NotWritten;
    }
    end(exitStatus);
}

QString CliCrawl::keepChanges()
{
    QByteArray text;
    // Each line is written as UTF-8 ending in a newline, so an empty list writes an empty file.
    for (const QString &line : std::as_const(m_changes->lines))
        text += line.toUtf8() + '\n';
    // writeFileAtomically returns an empty reason on success, which becomes this method's empty
    // result.
    const QString reason = writeFileAtomically(m_arguments.changes, text);
    if (reason.isEmpty())
        return QString();
    return QStringLiteral("The list of changes could not be saved to %1: %2")
        .arg(QDir::toNativeSeparators(m_arguments.changes), reason);
}

int CliCrawl::save()
{
    const QVector<int> rows = sitemapRows(m_table);
    // The same figures as the window's summary of a crawl.
    const CrawlSummary summary = summariseCrawl(m_table, rows.size());
    const QMap<QString, int> &leftOut = summary.leftOut;
    m_rendered = summary.rendered;

    // With no row to write, no file is made. The summary still prints with 0 saved and no files,
    // and the status is NotWritten.
    if (rows.isEmpty()) {
        writeTo(stderr, QStringLiteral("Nothing was written: no address answered as a page "
                                       "(2xx with an HTML content type).\n"));
        printSummary(0, {}, leftOut);
        return NotWritten;
    }

    // Entries are made from the table as they are written: no copy of the
    // sitemap is held whole.
    SitemapLimits limits;
    // --max-urls-per-file caps the entries per file; more rows than that are split across several
    // files.
    limits.maxEntries = m_arguments.maxUrlsPerFile;
    QStringList written;
    // The first lambda maps entry i to table row rows[i], so entries are made as they are written.
    // The second saves each file atomically and records its name. A non-empty string it returns
    // comes back as the failure handled below.
    const QString failure = writeSitemapFiles(
        rows.size(), [this, &rows](qsizetype i) { return sitemapEntryOf(m_table, rows.at(i)); },
        m_arguments.output, m_engine.startAddress(),
        [&written](const QString &fileName, const std::function<bool(QIODevice &)> &produce) {
            const QString reason = writeFileAtomically(fileName, produce);
            if (!reason.isEmpty())
                return QStringLiteral("The sitemap could not be saved to %1: %2")
                    .arg(QDir::toNativeSeparators(fileName), reason);
            // Only files that were saved reach the summary's list.
            written.append(fileName);
            return QString();
        },
        limits);
    if (!failure.isEmpty()) {
        writeTo(stderr, failure + QLatin1Char('\n'));
        return NotWritten;
    }
    printSummary(rows.size(), written, leftOut);
    return Saved;
}

void CliCrawl::printSummary(qsizetype saved, const QStringList &files, const QMap<QString, int> &leftOut) const
{
    // Zero seconds when the clock never started.
    const double seconds = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0.0;
    // The JSON object goes to standard output even with --quiet. The human-readable summary below
    // goes to standard error, and only that part is silenced by --quiet.
    if (m_arguments.json) {
        QJsonObject reasons;
        for (auto it = leftOut.cbegin(); it != leftOut.cend(); ++it)
            reasons.insert(it.key(), it.value());
        const QJsonObject summary{
            {QStringLiteral("saved"), qint64(saved)},
            {QStringLiteral("rows"), m_table.rowCount()},
            {QStringLiteral("fetched"), qint64(m_engine.crawlCursor())},
            {QStringLiteral("rendered"), qint64(m_rendered)},
            {QStringLiteral("leftOut"), reasons},
            {QStringLiteral("files"), QJsonArray::fromStringList(files)},
            {QStringLiteral("seconds"), seconds},
        };
        // "changes" is added only when the store produced figures.
        QJsonObject withChanges = summary;
        if (m_changes)
            withChanges.insert(QStringLiteral("changes"),
                               QJsonObject{{QStringLiteral("new"), m_changes->newPages},
                                           {QStringLiteral("changed"), m_changes->changed},
                                           {QStringLiteral("unchanged"), m_changes->unchanged},
                                           {QStringLiteral("gone"), m_changes->gone}});
        writeTo(stdout, QString::fromUtf8(QJsonDocument(withChanges).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    }
    if (m_arguments.quiet)
        return;
    QString text = QStringLiteral("%1 pages saved").arg(saved);
    if (!files.isEmpty())
        text += QStringLiteral(" to ") + files.join(QStringLiteral(", "));
    text += QStringLiteral(" (%1 rows, %2 s)").arg(m_table.rowCount()).arg(seconds, 0, 'f', 1);
    text += m_rendered > 0 ? QStringLiteral(", %1 rendered.\n").arg(m_rendered) : QStringLiteral(".\n");
    int total = 0;
    // The total adds every reason's count, and QMap keeps the reasons sorted by key. With reasons
    // a and b counting 3 and 2, the line reads "5 left out: a 3, b 2.".
    for (int count : leftOut)
        total += count;
    text += QStringLiteral("%1 left out").arg(total);
    for (auto it = leftOut.cbegin(); it != leftOut.cend(); ++it)
        text += (it == leftOut.cbegin() ? QStringLiteral(": ") : QStringLiteral(", ")) + it.key()
            + QStringLiteral(" %1").arg(it.value());
    text += QStringLiteral(".\n");
    if (m_changes)
        text += QStringLiteral("Since the last run: %1 new, %2 changed, %3 unchanged, %4 gone.\n")
                    .arg(m_changes->newPages)
                    .arg(m_changes->changed)
                    .arg(m_changes->unchanged)
                    .arg(m_changes->gone);
    writeTo(stderr, text);
}

void CliCrawl::say(const QString &line) const
{
    // Every ordinary message goes through here, and --quiet silences them all; errors are written
    // with writeTo directly.
    if (!m_arguments.quiet)
        writeTo(stderr, line + QLatin1Char('\n'));
}

void CliCrawl::end(int status)
{
    // Only the first call emits done; any later call, from another ending path, does nothing.
    if (m_ended)
        return;
    m_ended = true;
    // main connects done to QCoreApplication::exit with a queued connection, so the status is
    // passed on once control returns to the event loop.
    Q_EMIT done(status);
}
