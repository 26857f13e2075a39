// Prints how fast the crawl's two hot spots are: finding the links of a big
// page, compared with a grep pipeline on the same file, and adding rows to
// the URL table as it grows.
//
// Usage: bench_table [--links-only | --rows-only] [rows ...]
//        (default rows: 10000 50000 100000)

#include "app/mainwindow.h"
#include "crawl/linkextractor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// benchExtraction builds its LinkRules from these two values and expects exactly distinctLinks
// links back, one per siteValue index. So the repeats and the skipped values must add nothing to
// that count.
const QString siteHost = QStringLiteral("site.example");
const QString startPage = QStringLiteral("http://site.example/");

// These make 140,000 href values in all. The page-size figure counts characters of the QString,
// not bytes.
constexpr int distinctLinks = 100000;
constexpr int repeatedLinks = 20000;
constexpr int skippedLinks = 20000;
constexpr qsizetype pageSize = 10 * 1000 * 1000;
constexpr int rounds = 3;

QTextStream &out()
{
    // The function-local static stream is created on first use, and every print in this file
    // shares it.
    static QTextStream stream(stdout);
    return stream;
}

// A site link in one of the spellings pages use; every index gives a
// different address.
QString siteValue(int index)
{
    // index % 97 spreads the pages over 97 sections, and page-%2 carries the full index, so
    // addresses never collide across spellings. For example, index 103 gives 103 % 5 = 3, which
    // yields "site.example/section-6/page-103.html".
    const QString path = QStringLiteral("section-%1/page-%2.html").arg(index % 97).arg(index);
    switch (index % 5) {
    case 0:
        return QLatin1Char('/') + path;
    case 1:
        return path;
    case 2:
        return QStringLiteral("http://site.example/") + path;
    case 3:
        return QStringLiteral("site.example/") + path;
    default:
        // Index 4, for example, gives "/section-4/page-4.html?view=4".
        return QLatin1Char('/') + path + QStringLiteral("?view=%1").arg(index % 7);
    }
}

// A value the crawl drops: a style sheet, an image, mail, another site, a fragment.
QString skippedValue(int index)
{
    // Each case is one kind of dropped value, and the index keeps the names apart within a kind.
    switch (index % 5) {
    case 0:
        return QStringLiteral("/style-%1.css").arg(index);
    case 1:
        return QStringLiteral("/images/photo-%1.png").arg(index);
    case 2:
        return QStringLiteral("mailto:someone-%1@site.example").arg(index);
    case 3:
        return QStringLiteral("http://other.example/page-%1.html").arg(index);
    default:
        return QStringLiteral("#part-%1").arg(index);
    }
}

// About pageSize characters of markup: every distinct link, then repeats and
// dropped values mixed in at fixed random places, prose between the anchors.
QString generatePage()
{
    // Each value gets a place on the line of the distinct links; sorting by
    // place gives the page order.
    struct Placed
    {
        double place;
        QString value;
    };
    std::vector<Placed> placed;
    placed.reserve(distinctLinks + repeatedLinks + skippedLinks);
    for (int i = 0; i < distinctLinks; ++i)
        placed.push_back({double(i), siteValue(i)});
    // The fixed seed makes the page the same on every run, so timings of different runs measure
    // the same input.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> anyLink(0, distinctLinks - 1);
    for (int i = 0; i < repeatedLinks; ++i) {
        // A repeat stands somewhere after the first appearance of its value.
        const int original = anyLink(random);
        // The place is drawn above original + 0.5 while the original sits at the integer original.
        // After sorting, a repeat therefore always follows its first appearance; original 500, for
        // example, lands somewhere in [500.5, 100000).
        std::uniform_real_distribution<double> later(original + 0.5, distinctLinks);
        placed.push_back({later(random), siteValue(original)});
    }
    // Starting at -0.5 lets a dropped value come before the first distinct link, which has place
    // 0.
    std::uniform_real_distribution<double> anywhere(-0.5, distinctLinks);
    for (int i = 0; i < skippedLinks; ++i)
        placed.push_back({anywhere(random), skippedValue(i)});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.place < b.place; });
    QStringList values;
    values.reserve(qsizetype(placed.size()));
    for (Placed &entry : placed)
        values.append(std::move(entry.value));

    const QString anchorStart = QStringLiteral("<p>");
    const QString hrefStart = QStringLiteral("<a href=\"");
    const QString anchorEnd = QStringLiteral("\">link</a></p>\n");
    qsizetype anchorChars = 0;
    for (const QString &value : values)
        anchorChars += anchorStart.size() + hrefStart.size() + value.size() + anchorEnd.size();
    // The prose per anchor is sized so the whole page comes near pageSize, and it is clamped to 0
    // if the anchors alone are longer. For example, anchors of 8,600,000 characters leave
    // (10,000,000 − 8,600,000) / 140,000 = 10 characters of prose each.
    const qsizetype fillerLength = std::max<qsizetype>(0, (pageSize - anchorChars) / values.size());
    const QString prose = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the crawler reads on. ");
    QString filler;
    while (filler.size() < fillerLength)
        filler += prose;
    filler.truncate(fillerLength);

    QString page;
    // The extra room covers the header and the closing tags, so appending does not reallocate.
    page.reserve(pageSize + values.size() * 64);
    // The page starts with an HTTP status line and headers. That text is part of what
    // extractSiteLinks is given and of what grep reads from the file.
    page += QStringLiteral("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\n");
    for (const QString &value : values) {
        page += anchorStart + filler + hrefStart + value + anchorEnd;
    }
    page += QStringLiteral("</body></html>\n");
    return page;
}

// The best of a few runs of work, in milliseconds.
double bestOf(int runs, const std::function<void()> &work)
{
    // Starting at the largest double makes the first run the best so far. With runs 0, that
    // maximum is what gets returned.
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen it), so sh reads any file
    // name literally inside the single quotes.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void benchExtraction()
{
    const QString page = generatePage();
    QTemporaryDir directory;
    const QString fileName = directory.filePath(QStringLiteral("page.html"));
    QFile file(fileName);
    // toLatin1 writes one byte per character, so comparing against page.size() catches a short
    // write; the generated page is all ASCII.
    if (!file.open(QIODevice::WriteOnly) || file.write(page.toLatin1()) != page.size()) {
        out() << "cannot write " << fileName << Qt::endl;
        return;
    }
    file.close();

    const LinkRules rules{siteHost, QString(), startPage};
    qsizetype found = 0;
    // found is set on every run, and the printed count is the one from the last run.
    const double extractMs = bestOf(rounds, [&] { found = extractSiteLinks(page, rules).size(); });

    // grep -o prints each href="..." match on its own line and sort -u drops duplicates. The line
    // count is therefore the number of distinct href values, dropped ones included, not the number
    // of site links.
    const QString pipeline = QStringLiteral("grep -o 'href=\"[^\"]*\"' %1 | sort -u").arg(shellQuoted(fileName));
    qsizetype grepLines = -1;
    const double grepMs = bestOf(rounds, [&] {
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), pipeline});
        // The timeout of -1 waits as long as the pipeline takes. Starting sh counts in the
        // measured time.
        shell.waitForFinished(-1);
        grepLines = shell.readAllStandardOutput().count('\n');
    });

    out() << "Link extraction: " << QString::number(page.size() / 1e6, 'f', 1) << " MB page, "
          << distinctLinks + repeatedLinks + skippedLinks << " href values (" << distinctLinks
          << " distinct site links, " << repeatedLinks << " repeats, " << skippedLinks
          << " dropped), best of " << rounds << Qt::endl;
    out() << "  extractSiteLinks               " << qSetFieldWidth(9) << QString::number(extractMs, 'f', 1)
          << qSetFieldWidth(0) << " ms   " << found << " links" << Qt::endl;
    out() << "  grep -o 'href=\"...\"' | sort -u " << qSetFieldWidth(9) << QString::number(grepMs, 'f', 1)
          << qSetFieldWidth(0) << " ms   " << grepLines << " lines" << Qt::endl;
    out() << "  grep pipeline / extraction     " << qSetFieldWidth(9)
          << QString::number(grepMs / extractMs, 'f', 2) << qSetFieldWidth(0) << " x" << Qt::endl;
    // The line is printed only when the extracted count differs from the distinct site links;
    // repeats and dropped values should add none.
    if (found != distinctLinks)
        out() << "  (expected " << distinctLinks << " links)" << Qt::endl;
}

// Adds the rows to a fresh shown window, handling events after every
// pageRows rows as the crawl does after every page (0: only at the end).
// Returns the time of the whole, in milliseconds.
double addRows(const QStringList &urls, int pageRows, int *rowsInTable)
{
    const QString depth = QStringLiteral("1");
    const QString priority = QStringLiteral("0.98");
    const QString frequency = QStringLiteral("Daily");

    MainWindow window;
    window.show();
    // Processing events after show() keeps the first layout and paint out of the timed part.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    int onPage = 0;
    for (const QString &url : urls) {
        window.addUrlRow(url, depth, priority, frequency);
        // With pageRows 0 the test never passes, so events wait until the end. Otherwise events
        // are handled after every pageRows rows and the counter starts again.
        if (pageRows > 0 && ++onPage == pageRows) {
            QApplication::processEvents();
            onPage = 0;
        }
    }
    // This call is inside the timing, so updates still pending from the last rows count toward the
    // total.
    QApplication::processEvents();
    const double elapsed = timer.nsecsElapsed() / 1e6;

    // The table is found by its object name. If it is missing, -1 is reported, which benchRows
    // prints as a mismatch.
    const auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    *rowsInTable = table ? table->rowCount() : -1;
    return elapsed;
}

void benchRows(const QList<int> &rowCounts)
{
    constexpr int pageRows = 50;
    out() << Qt::endl << "Adding rows with addUrlRow to a shown window (" << QGuiApplication::platformName()
          << " platform)" << Qt::endl;
    out() << "      rows |  in one go: ms   us/row | events every " << pageRows << " rows: ms   us/row"
          << Qt::endl;

    for (int rows : rowCounts) {
        QStringList urls;
        urls.reserve(rows);
        for (int i = 0; i < rows; ++i)
            urls.append(QStringLiteral("http://site.example/section-%1/page-%2.html").arg(i % 97).arg(i));

        int inOneGo = 0;
        int inPages = 0;
        // Each call builds its own window, so the second measurement does not start from a table
        // the first one filled.
        const double oneGoMs = addRows(urls, 0, &inOneGo);
        const double pagesMs = addRows(urls, pageRows, &inPages);

        // The microseconds per row are ms × 1000 / rows; 250 ms for 50,000 rows, for example,
        // gives 5.00.
        out() << qSetFieldWidth(10) << rows << qSetFieldWidth(0) << " |" << qSetFieldWidth(14)
              << QString::number(oneGoMs, 'f', 1) << qSetFieldWidth(9)
              << QString::number(oneGoMs * 1000 / rows, 'f', 2) << qSetFieldWidth(0) << " |"
              << qSetFieldWidth(27) << QString::number(pagesMs, 'f', 1) << qSetFieldWidth(9)
              << QString::number(pagesMs * 1000 / rows, 'f', 2) << qSetFieldWidth(0);
        if (inOneGo != rows || inPages != rows)
            out() << "   (the table holds " << inOneGo << " and " << inPages << " rows)";
        out() << Qt::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is the default so the benchmark runs without a display. A platform
    // the caller set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    bool links = true;
    bool rows = true;
    QList<int> rowCounts;
    // mid(1) drops the program name, leaving only the options and row counts.
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--links-only")) {
            rows = false;
            continue;
        }
        if (argument == QLatin1String("--rows-only")) {
            links = false;
            continue;
        }
        // bench/run.sh hands every benchmark the same arguments: those of
        // another benchmark are passed over.
        bool ok = false;
        // Words that are not numbers, and numbers that are zero or negative, are ignored.
        const int count = argument.toInt(&ok);
        if (ok && count > 0)
            rowCounts.append(count);
    }
    if (rowCounts.isEmpty())
        rowCounts = {10000, 50000, 100000};

    // --links-only switches off the rows part and --rows-only switches off extraction, so giving
    // both runs nothing.
    if (links)
        benchExtraction();
    if (rows)
        benchRows(rowCounts);
    return 0;
}
