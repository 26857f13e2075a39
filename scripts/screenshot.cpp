// Renders the window as a user sees it after a crawl, enlarged, for the
// README. Usage: screenshot OUTPUT.png

#include "app/mainwindow.h"
#include "crawl/pageoutcome.h"
#include "crawl/urlcolumns.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTableWidget>

namespace {

// One row to show; status 0 stands for a fetched page, shown as 200 with kind Page, 404 for an
// HTTP error, and any other status for a response that is not a page.
struct Row
{
    const char *path;
    const char *depth;
    const char *priority;
    int status; // 0: a page
    const char *contentType;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Without an output path there is nothing to save; exit code 2 keeps this apart from a failed
    // save, which gives 1.
    if (argc < 2)
        return 2;
    MainWindow window;
    window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->setText(QStringLiteral("site.example"));
    // Priority falls by 0.02 a level of depth: 1, 0.98, 0.96, 0.94.
    const Row rows[] = {
        {"/", "0", "1", 0, "text/html"},
        {"/about.html", "1", "0.98", 0, "text/html"},
        {"/products/", "1", "0.98", 0, "text/html"},
        {"/contact.html", "1", "0.98", 404, "text/html"},
        {"/news/", "1", "0.98", 0, "text/html"},
        {"/products/maps.html", "2", "0.96", 0, "text/html"},
        {"/products/atlas.html", "2", "0.96", 0, "text/html"},
        {"/products/catalogue-2026.pdf", "2", "0.96", 200, "application/pdf"},
        {"/news/2026/index.html", "2", "0.96", 0, "text/html"},
        {"/news/2026/winter.html", "3", "0.94", 0, "text/html"},
        {"/news/2026/the-winter-survey-of-the-northern-coast-and-its-new-harbour-charts-now-on-sale.html", "3",
         "0.94", 0, "text/html"},
        {"/products/maps/regional/north/coast/harbour-charts/edition-2026/sheet-14-with-soundings.html", "3",
         "0.94", 0, "text/html"},
        {"/news/2025/autumn.html", "3", "0.94", 0, "text/html"},
    };
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    const QColor grey = window.palette().color(QPalette::Disabled, QPalette::Text);
    for (const Row &row : rows) {
        const QString url = QStringLiteral("http://site.example") + QLatin1String(row.path);
        window.addUrlRow(url, QLatin1String(row.depth), QLatin1String(row.priority), QStringLiteral("Weekly"));
        // Each row keeps what its fetch came to; the sitemap's outcasts are greyed, as a crawl leaves them.
        PageOutcome outcome;
        // Traced: the /contact.html row gives status 404, reason Not Found, kind HttpError; the
        // PDF row's 200 gives reason OK, kind NotAPage.
        outcome.status = row.status == 0 ? 200 : row.status;
        outcome.reason = outcome.status == 404 ? QStringLiteral("Not Found") : QStringLiteral("OK");
        outcome.contentType = QLatin1String(row.contentType);
        outcome.kind = row.status == 0 ? PageOutcome::Kind::Page
            : row.status == 404        ? PageOutcome::Kind::HttpError
                                       : PageOutcome::Kind::NotAPage;
        // The row just added is taken to be the table's last.
        const int at = table->rowCount() - 1;
        table->item(at, UrlColumn)->setData(OutcomeRole, QVariant::fromValue(outcome));
        // The condition ends the loop at once for an outcome isPage accepts, so only the other
        // rows have every cell greyed.
        for (int column = 0; column < table->columnCount() && !outcome.isPage(); ++column)
            table->item(at, column)->setForeground(grey);
    }
    // Counting from 0, row 5 is /products/maps.html.
    table->selectRow(5);
    window.findChild<QLabel *>(QStringLiteral("lblStatus"))->setText(QStringLiteral("Sitemap Generation Completed"));
    window.resize(900, 560);
    window.show();
    // Lets the shown window lay out and paint before grab() takes its picture.
    QApplication::processEvents();
    // The image format follows the output name's suffix.
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
