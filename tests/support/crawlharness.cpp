#include "support/crawlharness.h"

#include "web/cwebsocket.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

char *toString(const TableRow &row)
{
    return QTest::toString(QStringLiteral("(%1 | %2 | %3 | %4)")
                               .arg(row.url, row.depth, row.priority, row.frequency));
}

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
    host->clear();
    QTest::keyClicks(host, typed);
    QTest::mouseClick(begin, Qt::LeftButton);
}

bool CrawlHarness::isCompleted() const
{
    return begin->isEnabled() && status->text() == QLatin1String("Sitemap Generation Completed");
}

bool CrawlHarness::waitForCompletion(int timeoutMs)
{
    return QTest::qWaitFor([this] { return isCompleted(); }, timeoutMs);
}

QVector<TableRow> CrawlHarness::rows() const
{
    QVector<TableRow> result;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto text = [&](int column) {
            const QTableWidgetItem *item = table->item(row, column);
            return item ? item->text() : QString();
        };
        result.append(TableRow{text(0), text(1), text(2), text(3)});
    }
    return result;
}
