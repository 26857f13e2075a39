#ifndef CARTOLLE_APP_CLI_CLICRAWL_H
#define CARTOLLE_APP_CLI_CLICRAWL_H

#include "app/cli/cliarguments.h"
#include "crawl/crawlengine.h"
#include "crawl/urltablemodel.h"
#include "store/crawldatabase.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

// One crawl from the command line: the engine over a model of its own,
// progress on standard error, the sitemap written at the end.
class CliCrawl : public QObject
{
    Q_OBJECT

public:
    // Exit statuses.
    enum Status { Saved = 0, CouldNotStart = 1, BadArguments = 2, NotWritten = 3, Interrupted = 130 };

    // renderer, when there is one, builds the pages arguments.render asks for.
    explicit CliCrawl(const CliArguments &arguments, PageRenderer *renderer = nullptr, QObject *parent = nullptr);

    // Starts the crawl; done() reports the exit status.
    void start();
    // Stops fetching and writes nothing (Ctrl+C).
    void interrupt();

Q_SIGNALS:
    void done(int status);

private:
    void finished(const QString &status, bool completed);
    void progressChanged(const QString &text);
    void redrawProgress();
    void end(int status);
    int save();
    QString openStore();
    QString keepChanges();
    void printSummary(qsizetype saved, const QStringList &files, const QMap<QString, int> &leftOut) const;
    void say(const QString &line) const;

    CliArguments m_arguments;
    UrlTableModel m_table;
    CrawlEngine m_engine;
    QElapsedTimer m_clock;
    QTimer m_redraw;
    bool m_terminal = false;
    QElapsedTimer m_lastLine; // since the last progress line
    bool m_ended = false;
    qsizetype m_rendered = 0; // pages a browser built
    std::unique_ptr<CrawlDatabase> m_store;          // with --store
    std::optional<CrawlDatabase::Changes> m_changes; // what the store found, once the crawl completed
};

#endif
