/*
 * Unit tests for the main window's URL table. addUrlRow appends a row of four text cells, refuses
 * a Url exactly equal to one already in the Url column, and writes the progress text to the status
 * label. Further cases change the Url column by edits, removal, insertion and emptying through
 * several Qt routes, then check that the duplicate check follows the column's current texts. init
 * builds a fresh MainWindow before every test and finds the table and label by object name;
 * cleanup deletes it, so no state carries over between tests. A last case checks that extractLinks
 * reads the host and filter fields at each call.
 */
#include "app/mainwindow.h"
#include "crawl/crawlrules.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <climits>

// The three pointers are set in init and are valid only until cleanup deletes the window, which
// owns the table and the label.
class TestUrlTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void addsFourCells_data();
    void addsFourCells();
    void appendsAtTheBottom();
    void firstRowStatus();
    void refusesExactDuplicates_data();
    void refusesExactDuplicates();
    void progressText_data();
    void progressText();

    void indexFollowsCellEdits_data();
    void indexFollowsCellEdits();
    void indexFollowsEditorCommit();
    void indexCountsRowsMadeEqual();
    void indexFollowsEmptying_data();
    void indexFollowsEmptying();
    void indexFollowsRowRemoval();
    void indexFollowsRowInsertedInTheMiddle();

    void extractLinksReadsFieldsAtCallTime();

private:
    // Every row gets the same depth, priority and frequency, so only the Url decides whether it is
    // added.
    void addRows(const QStringList &urls);
    QStringList urlColumn() const;

    MainWindow *window = nullptr;
    QTableWidget *table = nullptr;
    QLabel *status = nullptr;
};

namespace {
const QString urlA = QStringLiteral("http://site.example/a.html");
// Every row these tests add uses this same host, so exact string equality is the only thing that
// tells rows apart.
const QString urlB = QStringLiteral("http://site.example/b.html");
const QString urlC = QStringLiteral("http://site.example/c.html");
const QString urlX = QStringLiteral("http://site.example/x.html");
const QString sentinel = QStringLiteral("status before");

// Ways in which the Url cell of a row comes to hold another text.
enum CellEdit { SetText, SetData, NewItem, ModelSetData };
// Ways in which the table is emptied.
enum Emptying { SetRowCountZero, ModelRemoveRows, ClearThenSetRowCount, RemoveRowsOneByOne, Clear,
                ClearContents };
}

void TestUrlTable::init()
{
    window = new MainWindow;
    table = window->findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    status = window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    QVERIFY(table);
    QVERIFY(status);
    QCOMPARE(table->rowCount(), 0);
}

void TestUrlTable::cleanup()
{
    delete window;
    window = nullptr;
}

void TestUrlTable::addRows(const QStringList &urls)
{
    for (const QString &url : urls)
        window->addUrlRow(url, QStringLiteral("1"), QStringLiteral("0.98"), QStringLiteral("Daily"));
}

// A row whose Url cell is null shows up as "<no cell>". This keeps rows that clear() or
// clearContents() leave behind visible in comparisons.
QStringList TestUrlTable::urlColumn() const
{
    QStringList urls;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *cell = table->item(row, 0);
        urls.append(cell ? cell->text() : QStringLiteral("<no cell>"));
    }
    return urls;
}

void TestUrlTable::addsFourCells_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("frequency");

    QTest::newRow("start row") << "http://www.site.example" << "0" << "1" << "Daily";
    QTest::newRow("child row") << urlA << "1" << "0.98" << "Weekly";
    // The texts are stored exactly as given, with no trimming or normalising: the spaces, the
    // leading zeros of "007" and the lowercase "never" all survive.
    QTest::newRow("texts kept exactly") << " http://site.example/A b " << "007" << "1.0" << "never";
    // Empty texts still produce four real cells rather than null items.
    QTest::newRow("empty texts stored") << "" << "" << "" << "";
}

void TestUrlTable::addsFourCells()
{
    QFETCH(QString, url);
    QFETCH(QString, depth);
    QFETCH(QString, priority);
    QFETCH(QString, frequency);

    window->addUrlRow(url, depth, priority, frequency);

    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->columnCount(), 4);
    const QStringList texts{url, depth, priority, frequency};
    // These are the flags of a default-constructed item. Comparing against them shows that
    // addUrlRow neither adds nor removes a flag.
    const int defaultFlags = int(QTableWidgetItem().flags());
    for (int column = 0; column < 4; ++column) {
        const QTableWidgetItem *cell = table->item(0, column);
        QVERIFY(cell);
        QCOMPARE(cell->type(), int(QTableWidgetItem::Type));
        const QVariant display = cell->data(Qt::DisplayRole);
        // The display value must be a QString even when it looks numeric, so "007" is not turned
        // into 7.
        QCOMPARE(display.typeId(), int(QMetaType::QString));
        QCOMPARE(display.toString(), texts.at(column));
        QCOMPARE(int(cell->flags()), defaultFlags);
        const QVariant alignment = cell->data(Qt::TextAlignmentRole);
        // The Url cell carries no alignment of its own, while the other three cells carry one
        // fixed value.
        if (column == 0) {
            QVERIFY2(!alignment.isValid(), "the Url cell has no alignment of its own");
        } else {
            QVERIFY(alignment.isValid());
            QCOMPARE(alignment.toInt(), 132);
        }
    }
}

void TestUrlTable::appendsAtTheBottom()
{
    window->addUrlRow(urlA, QStringLiteral("2"), QStringLiteral("0.96"), QStringLiteral("Daily"));
    window->addUrlRow(urlB, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Hourly"));
    window->addUrlRow(urlC, QStringLiteral("1"), QStringLiteral("0.98"), QStringLiteral("Monthly"));

    QCOMPARE(urlColumn(), (QStringList{urlA, urlB, urlC}));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("0"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("Hourly"));
    QCOMPARE(status->text(), QStringLiteral("Extracted 3 URLs, 0% please wait..."));
}

void TestUrlTable::firstRowStatus()
{
    window->addUrlRow(QStringLiteral("http://www.site.example"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("Daily"));
    QCOMPARE(status->text(), QStringLiteral("Extracted 1 URLs, 0% please wait..."));
}

// Only exact string equality counts as a duplicate: differences in case, spacing, a trailing slash
// or a prefix all let the row in. The last two rows show that an empty candidate is refused only
// when an empty Url is already present.
void TestUrlTable::refusesExactDuplicates_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("added");

    const QStringList three{urlA, urlB, urlC};
    QTest::newRow("same as the only row") << QStringList{urlA} << urlA << false;
    QTest::newRow("same as the first of three") << three << urlA << false;
    QTest::newRow("same as the middle one") << three << urlB << false;
    QTest::newRow("same as the last one") << three << urlC << false;
    QTest::newRow("letter case") << three << "http://site.example/A.html" << true;
    QTest::newRow("host in capitals") << three << "http://SITE.example/a.html" << true;
    QTest::newRow("trailing slash") << three << "http://site.example/a.html/" << true;
    QTest::newRow("leading space") << three << " http://site.example/a.html" << true;
    QTest::newRow("trailing space") << three << "http://site.example/a.html " << true;
    QTest::newRow("prefix of a row") << three << "http://site.example/a.htm" << true;
    QTest::newRow("empty, not present") << three << "" << true;
    QTest::newRow("empty, present") << QStringList{urlA, QString()} << "" << false;
}

void TestUrlTable::refusesExactDuplicates()
{
    QFETCH(QStringList, present);
    QFETCH(QString, candidate);
    QFETCH(bool, added);

    for (int i = 0; i < present.size(); ++i)
        window->addUrlRow(present.at(i), QString::number(i), QStringLiteral("0.5"), QStringLiteral("Daily"));
    QCOMPARE(table->rowCount(), present.size());
    // The label is overwritten after setup, so a refused row can be recognised by the label
    // keeping this text.
    status->setText(sentinel);

    window->addUrlRow(candidate, QStringLiteral("9"), QStringLiteral("0.1"), QStringLiteral("Never"));

    if (added) {
        QCOMPARE(urlColumn(), present + QStringList{candidate});
        // Depth "9" sets the new row apart from the existing rows, whose depths are 0 to n-1.
        QCOMPARE(table->item(present.size(), 1)->text(), QStringLiteral("9"));
        QCOMPARE(status->text(),
                 QStringLiteral("Extracted %1 URLs, 0% please wait...").arg(present.size() + 1));
    } else {
        QCOMPARE(urlColumn(), present);
        QCOMPARE(status->text(), sentinel);
        // The row that holds the Url keeps its own values.
        for (int row = 0; row < present.size(); ++row) {
            QCOMPARE(table->item(row, 1)->text(), QString::number(row));
            QCOMPARE(table->item(row, 2)->text(), QStringLiteral("0.5"));
            QCOMPARE(table->item(row, 3)->text(), QStringLiteral("Daily"));
        }
    }
}

void TestUrlTable::progressText_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<quint32>("cursor");
    QTest::addColumn<QString>("text");

    QTest::newRow("first row") << 1 << 0u << "Extracted 1 URLs, 0% please wait...";
    // The percentage is truncated, not rounded: 3 of 8 is 37.5 and shows 37. The INT_MAX row
    // checks that the largest row count still gives 99 rather than overflowing.
    QTest::newRow("3 of 8 truncates 37.5") << 8 << 3u << "Extracted 8 URLs, 37% please wait...";
    QTest::newRow("4 of 6 truncates 66.67") << 6 << 4u << "Extracted 6 URLs, 66% please wait...";
    QTest::newRow("1 of 3") << 3 << 1u << "Extracted 3 URLs, 33% please wait...";
    QTest::newRow("1 of 2") << 2 << 1u << "Extracted 2 URLs, 50% please wait...";
    QTest::newRow("99 of 100") << 100 << 99u << "Extracted 100 URLs, 99% please wait...";
    QTest::newRow("last of many") << 1000000 << 999999u << "Extracted 1000000 URLs, 99% please wait...";
    QTest::newRow("largest table") << INT_MAX << quint32(INT_MAX - 1)
                                   << "Extracted 2147483647 URLs, 99% please wait...";
    // Cases where the order of the steps and the extended precision decide
    // the figure (in plain double they come out one apart).
    QTest::newRow("29 of 100") << 100 << 29u << "Extracted 100 URLs, 29% please wait...";
    QTest::newRow("29 of 50") << 50 << 29u << "Extracted 50 URLs, 58% please wait...";
    QTest::newRow("57 of 100") << 100 << 57u << "Extracted 100 URLs, 57% please wait...";
    QTest::newRow("53 of 100") << 100 << 53u << "Extracted 100 URLs, 52% please wait...";
    QTest::newRow("59 of 100") << 100 << 59u << "Extracted 100 URLs, 58% please wait...";
}

void TestUrlTable::progressText()
{
    QFETCH(int, rows);
    QFETCH(quint32, cursor);
    QFETCH(QString, text);

    // The :: is needed because this test slot is itself named progressText, and the call must
    // reach the free function instead.
    QCOMPARE(::progressText(rows, cursor), text);
}

void TestUrlTable::indexFollowsCellEdits_data()
{
    // How the Url cell of row 0 (holding urlA) comes to hold urlX instead.
    QTest::addColumn<int>("how");
    QTest::newRow("setText on the item") << int(SetText);
    QTest::newRow("setData on the item") << int(SetData);
    QTest::newRow("a new item in the cell") << int(NewItem);
    QTest::newRow("setData through the model") << int(ModelSetData);
}

// After the edit, urlX must count as present and urlA as free. Adding urlX and urlB is refused,
// while urlA is appended as a new third row.
void TestUrlTable::indexFollowsCellEdits()
{
    QFETCH(int, how);

    addRows({urlA, urlB});
    switch (how) {
    case SetText:
        table->item(0, 0)->setText(urlX);
        break;
    case SetData:
        table->item(0, 0)->setData(Qt::EditRole, urlX);
        break;
    case NewItem:
        table->setItem(0, 0, new QTableWidgetItem(urlX));
        break;
    case ModelSetData:
        QVERIFY(table->model()->setData(table->model()->index(0, 0), urlX));
        break;
    }
    QCOMPARE(urlColumn(), (QStringList{urlX, urlB}));

    addRows({urlX, urlB});
    QCOMPARE(urlColumn(), (QStringList{urlX, urlB}));
    addRows({urlA});
    QCOMPARE(urlColumn(), (QStringList{urlX, urlB, urlA}));

    // Only the Url column counts: another column holding an address does not
    // make it present.
    table->item(1, 2)->setText(urlC);
    addRows({urlC});
    QCOMPARE(urlColumn(), (QStringList{urlX, urlB, urlA, urlC}));
}

void TestUrlTable::indexFollowsEditorCommit()
{
    addRows({urlA, urlB});
    // The window is shown so that the view can open an editor. qWaitForWindowExposed waits until
    // it is actually on screen.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QModelIndex cell = table->model()->index(0, 0);
    table->setCurrentIndex(cell);
    table->edit(cell);
    // The delegate's editor may not be registered as an index widget, so the viewport's children
    // are searched as a fallback.
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(cell));
    if (!editor)
        editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Selecting all first makes the typed text replace urlA instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, urlX);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor's text by a queued call.
    QCoreApplication::processEvents();
    QCOMPARE(table->item(0, 0)->text(), urlX);

    addRows({urlX});
    QCOMPARE(table->rowCount(), 2);
    addRows({urlA});
    QCOMPARE(urlColumn(), (QStringList{urlX, urlB, urlA}));
}

// urlA stays present while any row still holds it. After row 0 becomes urlX, row 1 still holds
// urlA, so both additions are refused. urlA is freed, and added as a new row, only once row 1
// becomes urlC.
void TestUrlTable::indexCountsRowsMadeEqual()
{
    addRows({urlA, urlB});
    // The user makes both rows hold urlA, then changes the first one.
    table->item(1, 0)->setText(urlA);
    addRows({urlB});
    QCOMPARE(urlColumn(), (QStringList{urlA, urlA, urlB}));
    table->item(0, 0)->setText(urlX);
    addRows({urlA, urlX});
    QCOMPARE(urlColumn(), (QStringList{urlX, urlA, urlB}));
    table->item(1, 0)->setText(urlC);
    addRows({urlA});
    QCOMPARE(urlColumn(), (QStringList{urlX, urlC, urlB, urlA}));
}

void TestUrlTable::indexFollowsEmptying_data()
{
    QTest::addColumn<int>("how");
    // Rows without cells that the emptying leaves behind.
    QTest::addColumn<int>("blankRows");
    // clear() and clearContents() delete the items but keep the three rows, so new rows are
    // appended below those blank rows.
    QTest::newRow("setRowCount(0)") << int(SetRowCountZero) << 0;
    QTest::newRow("removeRows through the model") << int(ModelRemoveRows) << 0;
    QTest::newRow("clear, then setRowCount(0)") << int(ClearThenSetRowCount) << 0;
    QTest::newRow("removeRow one by one from the top") << int(RemoveRowsOneByOne) << 0;
    QTest::newRow("clear() alone") << int(Clear) << 3;
    QTest::newRow("clearContents()") << int(ClearContents) << 3;
}

void TestUrlTable::indexFollowsEmptying()
{
    QFETCH(int, how);
    QFETCH(int, blankRows);

    addRows({urlA, urlB, urlC});
    switch (how) {
    case SetRowCountZero:
        table->setRowCount(0);
        break;
    case ModelRemoveRows:
        QVERIFY(table->model()->removeRows(0, table->rowCount()));
        break;
    case ClearThenSetRowCount:
        table->clear();
        table->setRowCount(0);
        break;
    case RemoveRowsOneByOne:
        while (table->rowCount() > 0)
            table->removeRow(0);
        break;
    case Clear:
        table->clear();
        break;
    case ClearContents:
        table->clearContents();
        break;
    }
    QCOMPARE(table->rowCount(), blankRows);

    // Whatever route is used, the removed texts no longer count as present: urlC, urlA and urlB
    // are added again, and only the repeated urlA is refused. The status counts the blank rows
    // too, for example 3 + 3 = 6 after clear().
    addRows({urlC, urlA, urlB, urlA});
    QStringList expected;
    for (int row = 0; row < blankRows; ++row)
        expected.append(QStringLiteral("<no cell>"));
    expected << urlC << urlA << urlB;
    QCOMPARE(urlColumn(), expected);
    QCOMPARE(status->text(), QStringLiteral("Extracted %1 URLs, 0% please wait...").arg(blankRows + 3));
}

// Removing row 1 frees urlB, and the rows below move up, so row 1 now holds urlC. The later edit
// of row 1 must therefore free urlC.
void TestUrlTable::indexFollowsRowRemoval()
{
    addRows({urlA, urlB, urlC});
    table->removeRow(1);
    QCOMPARE(urlColumn(), (QStringList{urlA, urlC}));

    addRows({urlA, urlC});
    QCOMPARE(table->rowCount(), 2);
    addRows({urlB});
    QCOMPARE(urlColumn(), (QStringList{urlA, urlC, urlB}));

    // The rows below the removed one are still matched to their texts.
    table->item(1, 0)->setText(urlX);
    addRows({urlX});
    QCOMPARE(table->rowCount(), 3);
    addRows({urlC});
    QCOMPARE(urlColumn(), (QStringList{urlA, urlX, urlB, urlC}));
}

// The inserted row's text counts as present, and the rows below it move down: urlB goes from row 1
// to row 2. Changing row 2 afterwards frees urlB.
void TestUrlTable::indexFollowsRowInsertedInTheMiddle()
{
    addRows({urlA, urlB});
    table->insertRow(1);
    table->setItem(1, 0, new QTableWidgetItem(urlX));
    addRows({urlX, urlB, urlA});
    QCOMPARE(urlColumn(), (QStringList{urlA, urlX, urlB}));

    // Row 2 now holds urlB; changing it frees urlB.
    table->item(2, 0)->setText(urlC);
    addRows({urlC, urlB});
    QCOMPARE(urlColumn(), (QStringList{urlA, urlX, urlC, urlB}));
}

void TestUrlTable::extractLinksReadsFieldsAtCallTime()
{
    auto *hostField = window->findChild<QLineEdit *>(QStringLiteral("txtURL"));
    auto *filterField = window->findChild<QLineEdit *>(QStringLiteral("txtExclude"));
    QVERIFY(hostField);
    QVERIFY(filterField);

    const QString page = QStringLiteral(
        "<a href=\"/blog/one.html\"><a href=\"news.html\"><a href=\"http://other.example/blog/\">");
    const QString address = QStringLiteral("http://site.example/docs/index.html");
    const QString statusBefore = status->text();

    hostField->setText(QStringLiteral("site.example"));
    // Relative links resolve against the page's address: "news.html" on /docs/index.html becomes
    // /docs/news.html, and "/blog/one.html" resolves from the root. The link to other.example is
    // dropped because the host field says site.example.
    QCOMPARE(window->extractLinks(page, address),
             (QVector<QString>{QStringLiteral("http://site.example/blog/one.html"),
                               QStringLiteral("http://site.example/docs/news.html")}));

    filterField->setText(QStringLiteral("blog"));
    // With the second field set to "blog", only the address containing that text is kept.
    QCOMPARE(window->extractLinks(page, address),
             (QVector<QString>{QStringLiteral("http://site.example/blog/one.html")}));

    hostField->setText(QStringLiteral("other.example"));
    // The relative links now resolve to site.example and no longer match the host, so only the
    // absolute other.example link is left.
    QCOMPARE(window->extractLinks(page, address),
             (QVector<QString>{QStringLiteral("http://other.example/blog/")}));

    filterField->clear();
    // With the filter cleared and the page address on other.example, all three links match, and
    // they come back in document order.
    QCOMPARE(window->extractLinks(page, QStringLiteral("http://other.example/")),
             (QVector<QString>{QStringLiteral("http://other.example/blog/one.html"),
                               QStringLiteral("http://other.example/news.html"),
                               QStringLiteral("http://other.example/blog/")}));

    // Extraction changes nothing in the window.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(status->text(), statusBefore);
}

QTEST_MAIN(TestUrlTable)
#include "tst_urltable.moc"
