/*
 * Drives a real MainWindow through child widgets looked up once by object name, typing into the
 * host field and clicking Begin, then spins a nested event loop until a condition on the window
 * holds. Crawl state is read only from what the window shows: a crawl is under way while Begin's
 * tooltip reads "Stop the crawl", and it is complete once that ends and the status label shows the
 * completion text. Table contents are read back as cell text or as the outcome stored with each
 * row. saveSitemap presses Save and answers its two dialogs through a ModalDriver that is filled
 * before the click.
 */
#include "support/crawlharness.h"

#include "support/modaldriver.h"
#include "support/rowoutcomes.h"

#include "crawl/crawlengine.h"

#include "web/cwebsocket.h"

#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

// Lets QCOMPARE on TableRow values print all four cells of each row when they differ.
char *toString(const TableRow &row)
{
    return QTest::toString(QStringLiteral("(%1 | %2 | %3 | %4)")
                               .arg(row.url, row.depth, row.priority, row.frequency));
}

// The fetcher is found by type and every other widget by object name; the other methods use these
// pointers unchecked, so each one must exist in the window.
CrawlHarness::CrawlHarness()
    : host(window.findChild<QLineEdit *>(QStringLiteral("txtURL")))
    , filter(window.findChild<QLineEdit *>(QStringLiteral("txtExclude")))
    , begin(window.findChild<QPushButton *>(QStringLiteral("cmdBegin")))
    , reset(window.findChild<QPushButton *>(QStringLiteral("cmdReset")))
    , table(window.findChild<QTableWidget *>(QStringLiteral("tableUrls")))
    , status(window.findChild<QLabel *>(QStringLiteral("lblStatus")))
    , frequency(window.findChild<QComboBox *>(QStringLiteral("cbFreq")))
    , priority(window.findChild<QComboBox *>(QStringLiteral("cbPriority")))
    , linkLimit(window.findChild<QComboBox *>(QStringLiteral("cbMaxLinks")))
    , fetcher(window.findChild<Orv::RaVar::Web::CWebSocket *>())
{
}

void CrawlHarness::beginCrawl(const QString &typed)
{
    // Clearing first makes the typed text replace whatever the field held instead of being
    // appended to it.
    host->clear();
    QTest::keyClicks(host, typed);
    QTest::mouseClick(begin, Qt::LeftButton);
}

bool CrawlHarness::isCompleted() const
{
    return !isCrawling() && status->text() == QLatin1String("Sitemap Generation Completed");
}

bool CrawlHarness::isCrawling() const
{
    return begin->toolTip() == QLatin1String("Stop the crawl");
}

bool CrawlHarness::waitForCompletion(int timeoutMs)
{
    return waitUntil([this] { return isCompleted(); }, timeoutMs);
}

bool CrawlHarness::waitUntilStopped(int timeoutMs)
{
    return waitUntil([this] { return !isCrawling(); }, timeoutMs);
}

bool CrawlHarness::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // A real event loop: QTest::qWaitFor sleeps between its turns, which
    // would make every fetch of a crawl wait for it.
    QEventLoop loop;
    QTimer poll;
    // Checks done every 5 ms and leaves the loop as soon as it holds; the single shot below ends
    // the loop at timeoutMs either way.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // When done already holds, no loop is entered, so the call returns without waiting for a poll
    // tick.
    if (!done())
        loop.exec();
    // Asked once more, so a condition that came true just as the timeout fired still counts as
    // success.
    return done();
}

QStringList CrawlHarness::explanations() const
{
    QStringList result;
    for (int row = 0; row < table->rowCount(); ++row)
        result.append(rowHasOutcome(table, row) ? rowOutcome(table, row).explanation() : QString());
    return result;
}

QVector<TableRow> CrawlHarness::rows() const
{
    QVector<TableRow> result;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto text = [&](int column) {
            const QTableWidgetItem *item = table->item(row, column);
            // A missing cell reads as empty text, so a row the crawl has only partly filled can
            // still be compared.
            return item ? item->text() : QString();
        };
        result.append(TableRow{text(0), text(1), text(2), text(3)});
    }
    return result;
}

QStringList CrawlHarness::urls() const
{
    QStringList urls;
    for (const TableRow &row : rows())
        urls.append(row.url);
    return urls;
}

void CrawlHarness::afterEachPage(const std::function<void()> &done)
{
    // The table is the connection's context, so the callback is dropped when the table goes;
    // connections are never removed, so each call adds another callback.
    QObject::connect(window.findChild<CrawlEngine *>(), &CrawlEngine::pageHandled, table, done);
}

void CrawlHarness::afterFirstPage(const std::function<void()> &done)
{
    // The flag is shared by every copy of the lambda, so done runs on the first pageHandled only
    // and later pages reach a lambda that does nothing.
    auto called = std::make_shared<bool>(false);
    afterEachPage([called, done] {
        if (!*called) {
            *called = true;
            done();
        }
    });
}

QString CrawlHarness::saveSitemap(const QString &path)
{
    window.show();
    // If the window is not exposed in time, Save is never clicked and a failure text is returned.
    if (!QTest::qWaitForWindowExposed(&window))
        return QStringLiteral("Save failed: the window was not shown");
    auto *save = window.findChild<QPushButton *>(QStringLiteral("cmdSave"));
    if (!save || !save->isEnabled())
        return QStringLiteral("Save failed: no Save button to press");

    // Answers are queued before the click: the file dialog gets path, then the result box gets OK.
    ModalDriver driver;
    driver.queue(ModalDriver::chooseFile(path));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    QTest::mouseClick(save, Qt::LeftButton);

    // Exactly two dialogs must appear, the file dialog and the result box, with none unexpected
    // and both answers used; e.g. an extra warning box gives "3 dialogs seen, 1 unexpected".
    if (driver.unexpected() != 0 || !driver.allAnswered() || driver.seen().size() != 2)
        return QStringLiteral("Save failed: %1 dialogs seen, %2 unexpected").arg(driver.seen().size()).arg(driver.unexpected());
    // Index 1 is the box shown after the file dialog; its text must match the success wording
    // exactly.
    const ModalDriver::Seen &box = driver.seen().at(1);
    if (box.text != QLatin1String("Sitemap was save successfully"))
        return QStringLiteral("Save failed: ") + box.text + QLatin1Char(' ') + box.informativeText;
    return box.informativeText;
}
