// Renders the window as a user sees it after a short crawl, for the README.
// Usage: screenshot OUTPUT.png

#include "app/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTableWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    MainWindow window;
    window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->setText(QStringLiteral("site.example"));
    const char *pages[] = {"", "/about.html", "/products/", "/products/maps.html", "/contact.html",
                           "/products/atlas.html", "/news/2026/index.html", "/news/2026/winter.html"};
    const char *depths[] = {"0", "1", "1", "2", "1", "2", "2", "3"};
    const char *priorities[] = {"1", "0.98", "0.98", "0.96", "0.98", "0.96", "0.96", "0.94"};
    for (int i = 0; i < 8; ++i) {
        const QString url = QStringLiteral("http://site.example") + (i == 0 ? QStringLiteral("/") : QLatin1String(pages[i]));
        window.addUrlRow(url, QLatin1String(depths[i]), QLatin1String(priorities[i]), QStringLiteral("Weekly"));
    }
    // One page answered 404: it is greyed, as the crawl leaves it.
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    for (int column = 0; column < table->columnCount(); ++column) {
        table->item(4, column)->setForeground(window.palette().color(QPalette::Disabled, QPalette::Text));
        table->item(4, column)->setToolTip(QStringLiteral("404 Not Found"));
    }
    window.findChild<QLabel *>(QStringLiteral("lblStatus"))->setText(QStringLiteral("Sitemap Generation Completed"));
    window.show();
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
