/*
 * Checks MainWindow as it is built: its declared slots, its sizes, the place of every child widget
 * at the opening size and at a grown size, its texts, combo box choices, table settings, button
 * icons and bundled images. It also checks what is reached through the buttons, the table's tool
 * tips, copying and the context menu. Each test builds its own MainWindow, and shows it and waits
 * only where geometry, focus or events need a mapped window. The placedWidgets table feeds both
 * layout tests. Addresses the desktop would open are routed through QDesktopServices to urlOpened,
 * and modal dialogs are answered and recorded by ModalDriver.
 */
#include "app/mainwindow.h"
#include "app/urltableview.h"
#include "support/modaldriver.h"
#include "support/rowoutcomes.h"
#include "web/cwebsocket.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

class TestMainWindow : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Registered as the http handler under the name "urlOpened", so the slot name must stay as it
    // is; each call appends the address to openedUrls.
    void urlOpened(const QUrl &url) { openedUrls.append(url); }

private Q_SLOTS:
    void declaresSlotsInOrder();
    void opensAtSixHundredByFourHundredAndGrows();
    void buildsWidgetTree_data();
    void buildsWidgetTree();
    void givesAddedRoomToTheTable_data();
    void givesAddedRoomToTheTable();
    void keepsLongAddressOnOneLine();
    void setsTexts_data();
    void setsTexts();
    void fillsFrequencyChoices();
    void fillsPriorityChoices();
    void fillsLinkLimitChoices();
    void titlesTableColumns();
    void setsTableViewSettings();
    void showsIconsOnButtons_data();
    void showsIconsOnButtons();
    void carriesImagesAtTheirSizes_data();
    void carriesImagesAtTheirSizes();
    void ownsOneIdleFetcher();
    void buttonsReachTheirSlotsByName();
    void tellsEachRowsOutcomeOnHover_data();
    void tellsEachRowsOutcomeOnHover();
    void copiesSelectedAddresses();
    void offersCopyAndOpenInContextMenu_data();
    void offersCopyAndOpenInContextMenu();

private:
    // Addresses opened through urlOpened, in order; the context-menu test clears it before use.
    QList<QUrl> openedUrls;
};

// methodOffset() skips everything inherited, so the count check means MainWindow declares exactly
// these six slots and no signals or other invokables. The on_<object>_clicked names follow the
// pattern that QMetaObject::connectSlotsByName wires to each button's clicked signal.
void TestMainWindow::declaresSlotsInOrder()
{
    const QMetaObject *meta = &MainWindow::staticMetaObject;
    struct Expected
    {
        const char *signature;
        QMetaMethod::Access access;
    };
    const Expected expected[] = {
        {"dataRetrieved()", QMetaMethod::Public},
        {"dataRetrievedError()", QMetaMethod::Public},
        {"on_pushButton_2_clicked()", QMetaMethod::Private},
        {"on_cmdReset_clicked()", QMetaMethod::Private},
        {"on_cmdSave_clicked()", QMetaMethod::Private},
        {"on_cmdBegin_clicked()", QMetaMethod::Private},
    };
    QCOMPARE(meta->methodCount() - meta->methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), expected[i].access);
    }
}

void TestMainWindow::opensAtSixHundredByFourHundredAndGrows()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(600, 400));
    // The minimum equals the opening size and the maximum is unbounded, so 800 x 700 is kept as
    // asked while 100 x 100 ends at 600 x 400.
    QCOMPARE(window.minimumSize(), QSize(600, 400));
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.resize(800, 700);
    // QTRY_COMPARE, because the window system may apply a resize only after resize() returns.
    QTRY_COMPARE(window.size(), QSize(800, 700));
    window.resize(100, 100);
    QTRY_COMPARE(window.size(), QSize(600, 400));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
}

namespace {

// Every widget with the place it has at the opening size, 600 x 400.
struct PlacedWidget
{
    const char *name;
    const char *className;
    // Object name of the widget's parent widget, not its QObject parent.
    const char *parent;
    // Position and size relative to that parent.
    QRect geometry;
};
// Shared by buildsWidgetTree_data and givesAddedRoomToTheTable_data, so a moved widget is changed
// here once for both.
const PlacedWidget placedWidgets[] = {
    {"groupBox", "QGroupBox", "centralWidget", {10, 10, 580, 48}},
    {"txtURL", "QLineEdit", "groupBox", {10, 17, 521, 24}},
    {"cmdBegin", "QPushButton", "groupBox", {540, 17, 31, 24}},
    {"groupBox_2", "QGroupBox", "centralWidget", {10, 69, 581, 321}},
    {"tableUrls", "QTableWidget", "groupBox_2", {10, 20, 561, 221}},
    {"cmdReset", "QPushButton", "groupBox_2", {510, 281, 31, 31}},
    {"cmdSave", "QPushButton", "groupBox_2", {540, 281, 31, 31}},
    {"pushButton_2", "QPushButton", "groupBox_2", {480, 281, 31, 31}},
    {"line", "QFrame", "groupBox_2", {10, 274, 560, 3}},
    {"lblStatus", "QLabel", "groupBox_2", {16, 291, 451, 16}},
    {"cbFreq", "QComboBox", "groupBox_2", {468, 246, 101, 22}},
    {"cbPriority", "QComboBox", "groupBox_2", {330, 246, 61, 22}},
    {"label", "QLabel", "groupBox_2", {286, 250, 61, 16}},
    {"label_2", "QLabel", "groupBox_2", {408, 250, 61, 16}},
    {"cbMaxLinks", "QComboBox", "groupBox_2", {210, 246, 61, 22}},
    {"label_3", "QLabel", "groupBox_2", {155, 250, 61, 16}},
    {"txtExclude", "QLineEdit", "groupBox_2", {62, 248, 78, 20}},
    {"label_4", "QLabel", "groupBox_2", {16, 250, 61, 16}},
};

} // namespace

void TestMainWindow::buildsWidgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    for (const PlacedWidget &row : placedWidgets)
        QTest::newRow(row.name) << row.name << row.className << row.parent << row.geometry;
}

void TestMainWindow::buildsWidgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);

    // Laid out as it opens.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Exactly one match is required; a second widget with the same object name fails the case.
    const QList<QWidget *> found = window.findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.constFirst();
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), geometry);
    // Only the filter field explains itself.
    QCOMPARE(widget->toolTip(), name == QLatin1String("txtExclude")
                 ? QStringLiteral("Only links that contain this text are followed") : QString());
}

void TestMainWindow::givesAddedRoomToTheTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("grown"); // the place at 1200 x 800

    // 600 more pixels across and 400 more down: the table takes them, the
    // lines under it follow its bottom edge, the buttons keep to the right.
    const QPoint down(0, 400);
    const QPoint downRight(600, 400);
    const QSize wider(600, 0);
    // Worked example: tableUrls grows from 561 x 221 to 1161 x 621; cmdReset moves from (510, 281)
    // to (1110, 681) and keeps 31 x 31; the line stays at x 10 and goes from 560 to 1160 wide at y
    // 674.
    const QMap<QString, QRect> grown{
        {QStringLiteral("groupBox"), QRect(10, 10, 1180, 48)},
        {QStringLiteral("txtURL"), QRect(10, 17, 1121, 24)},
        {QStringLiteral("cmdBegin"), QRect(1140, 17, 31, 24)},
        {QStringLiteral("groupBox_2"), QRect(10, 69, 1181, 721)},
        {QStringLiteral("tableUrls"), QRect(10, 20, 1161, 621)},
        {QStringLiteral("cmdReset"), QRect(QPoint(510, 281) + downRight, QSize(31, 31))},
        {QStringLiteral("cmdSave"), QRect(QPoint(540, 281) + downRight, QSize(31, 31))},
        {QStringLiteral("pushButton_2"), QRect(QPoint(480, 281) + downRight, QSize(31, 31))},
        {QStringLiteral("line"), QRect(QPoint(10, 274) + down, QSize(560, 3) + wider)},
        {QStringLiteral("lblStatus"), QRect(QPoint(16, 291) + down, QSize(451, 16) + wider)},
    };
    for (const PlacedWidget &row : placedWidgets) {
        // The captioned inputs keep their size and their place at the left.
        const QRect place = grown.value(QString::fromLatin1(row.name), row.geometry.translated(down));
        QTest::newRow(row.name) << row.name << place;
    }
}

void TestMainWindow::givesAddedRoomToTheTable()
{
    QFETCH(QString, name);
    QFETCH(QRect, grown);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    QHeaderView *header = table->horizontalHeader();
    QVector<int> widths;
    // Column widths at the opening size, read before the resize.
    for (int column = 0; column < 4; ++column)
        widths.append(header->sectionSize(column));

    window.resize(1200, 800);
    QWidget *widget = window.findChild<QWidget *>(name);
    QTRY_COMPARE(widget->geometry(), grown);
    // Column 0 takes all 600 added pixels, and columns 1 to 3 keep their widths exactly.
    QTRY_COMPARE(header->sectionSize(0), widths.at(0) + 600);
    for (int column = 1; column < 4; ++column)
        QCOMPARE(header->sectionSize(column), widths.at(column));

    // Maximised too, when the desktop allows it.
    window.showMaximized();
    // Only a lower bound on the width is checked, since the maximised size depends on the screen.
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(window.size().width() >= 600);
}

void TestMainWindow::keepsLongAddressOnOneLine()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The 300 'a' characters make the address far wider than the Url column at 600 x 400.
    const QString longAddress = QStringLiteral("http://h.example/") + QString(300, QLatin1Char('a'))
        + QStringLiteral("/end.html");
    window.addUrlRow(QStringLiteral("http://h.example/"), QStringLiteral("0"), QStringLiteral("1"),
                     QStringLiteral("Weekly"));
    window.addUrlRow(longAddress, QStringLiteral("1"), QStringLiteral("0.98"), QStringLiteral("Weekly"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));

    // Shortened in the middle rather than wrapped: both rows are one line
    // high, even when sized to their contents.
    QVERIFY(!table->wordWrap());
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    // The option describes the long row's Url cell, so the delegate measures it as the view would.
    option.rect = table->visualRect(table->model()->index(1, 0));
    const QAbstractItemDelegate *delegate = table->itemDelegate();
    QCOMPARE(delegate->sizeHint(option, table->model()->index(1, 0)).height(),
             delegate->sizeHint(option, table->model()->index(0, 0)).height());
    table->resizeRowsToContents();
    QCOMPARE(table->rowHeight(1), table->rowHeight(0));
    // A column narrower than the text's advance shows that the address was shortened rather than
    // the column widened.
    QVERIFY(table->columnWidth(0) < table->fontMetrics().horizontalAdvance(longAddress));

    // The tool tip gives the whole address.
    QCOMPARE(cellToolTip(table->model()->index(1, 0)), longAddress);
}

void TestMainWindow::setsTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("groupBox") << "groupBox" << "Universal Resource Identifier:";
    QTest::newRow("groupBox_2") << "groupBox_2" << "URL's";
    // The status label opens with the maker's host name.
    QTest::newRow("lblStatus") << "lblStatus" << "www.tarnwell.example";
    QTest::newRow("label") << "label" << "Priority:";
    QTest::newRow("label_2") << "label_2" << "Frequency:";
    QTest::newRow("label_3") << "label_3" << "Max Links:";
    QTest::newRow("label_4") << "label_4" << "Include:";
    QTest::newRow("txtURL") << "txtURL" << "";
    QTest::newRow("txtExclude") << "txtExclude" << "";
    QTest::newRow("cmdBegin") << "cmdBegin" << "";
    QTest::newRow("cmdReset") << "cmdReset" << "";
    QTest::newRow("cmdSave") << "cmdSave" << "";
    QTest::newRow("pushButton_2") << "pushButton_2" << "";
}

void TestMainWindow::setsTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Cartolle v1.0"));
    QObject *widget = window.findChild<QObject *>(name);
    QVERIFY(widget);
    // Stays empty for a widget of any other class, so such a row can only pass with an empty
    // expected text.
    QString shown;
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        shown = box->title();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    else if (auto *button = qobject_cast<QPushButton *>(widget))
        shown = button->text();
    QCOMPARE(shown, text);

    // Checked on every data row, whichever widget was looked up above.
    auto *status = window.findChild<QLabel *>(QStringLiteral("lblStatus"));
    QCOMPARE(status->styleSheet(), QStringLiteral("color: rgb(156, 156, 156);"));
    auto *line = window.findChild<QFrame *>(QStringLiteral("line"));
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);
}

void TestMainWindow::fillsFrequencyChoices()
{
    MainWindow window;
    auto *box = window.findChild<QComboBox *>(QStringLiteral("cbFreq"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    // Weekly comes first, so it is both index 0 and the default.
    QCOMPARE(items, (QStringList{QStringLiteral("Weekly"), QStringLiteral("Always"), QStringLiteral("Hourly"),
                                 QStringLiteral("Daily"), QStringLiteral("Monthly"), QStringLiteral("Yearly"),
                                 QStringLiteral("Never")}));
    QCOMPARE(box->currentText(), QStringLiteral("Weekly"));
}

void TestMainWindow::fillsPriorityChoices()
{
    MainWindow window;
    auto *box = window.findChild<QComboBox *>(QStringLiteral("cbPriority"));
    QCOMPARE(box->count(), 50);
    QCOMPARE(box->currentText(), QStringLiteral("1"));
    // Worked example: i = 1 gives 98, shown as "0.98"; i = 5 gives 90, shown as "0.9" with the
    // trailing zero dropped; i = 46 gives 8, padded to "0.08"; i = 25 gives 50, shown as "0.5".
    for (int i = 0; i < 50; ++i) {
        // 1, 0.98, ... 0.02: computed here as hundredths, so no rounding can creep in.
        const int hundredths = 100 - 2 * i;
        const QString expected = hundredths == 100 ? QStringLiteral("1")
            : hundredths % 10 == 0 ? QStringLiteral("0.%1").arg(hundredths / 10)
                                   : QStringLiteral("0.%1").arg(hundredths, 2, 10, QLatin1Char('0'));
        QCOMPARE(box->itemText(i), expected);
        // Items carry no data, so a chosen value can only be read back from the item text.
        QVERIFY(!box->itemData(i).isValid());
    }
    QCOMPARE(box->itemText(25), QStringLiteral("0.5"));
    QCOMPARE(box->itemText(49), QStringLiteral("0.02"));
}

void TestMainWindow::fillsLinkLimitChoices()
{
    MainWindow window;
    auto *box = window.findChild<QComboBox *>(QStringLiteral("cbMaxLinks"));
    QCOMPARE(box->count(), 5000);
    // Item i must read i + 1, so the items run from "1" to "5000"; QFAIL names the first index
    // that differs and what it reads.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) != QString::number(i + 1))
            QFAIL(qPrintable(QStringLiteral("item %1 reads %2").arg(i).arg(box->itemText(i))));
    }
    // The largest crawl the box offers, for a user who never touches it.
    QCOMPARE(box->currentText(), QStringLiteral("5000"));
}

void TestMainWindow::titlesTableColumns()
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->rowCount(), 0);
    const QStringList titles{QStringLiteral("Url"), QStringLiteral("Depth"), QStringLiteral("Priority"),
                             QStringLiteral("Frequency")};
    for (int column = 0; column < 4; ++column) {
        QTableWidgetItem *header = table->horizontalHeaderItem(column);
        QVERIFY(header);
        QCOMPARE(header->text(), titles.at(column));
        QCOMPARE(header->type(), int(QTableWidgetItem::Type));
        // Only vertical centring is set, with no horizontal alignment flag.
        QCOMPARE(header->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter));
    }
    // The three short columns have the header's default width; the Url
    // column takes the rest of the table's width.
    MainWindow shown;
    // A second window, shown, because section sizes are laid out only once the table has a real
    // width.
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    auto *header = shown.findChild<QTableWidget *>(QStringLiteral("tableUrls"))->horizontalHeader();
    for (int column = 1; column < 4; ++column)
        QCOMPARE(header->sectionSize(column), header->defaultSectionSize());
    // Column 0 gets the header's width minus the three default-width columns, and must end wider
    // than 220 pixels.
    QCOMPARE(header->sectionSize(0), header->width() - 3 * header->defaultSectionSize());
    QVERIFY(header->sectionSize(0) > 220);
}

void TestMainWindow::setsTableViewSettings()
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QCOMPARE(table->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QVERIFY(!table->showGrid());
    QCOMPARE(table->gridStyle(), Qt::NoPen);
    QVERIFY(!table->wordWrap());
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(!table->horizontalHeader()->isHidden());
    QVERIFY(table->verticalHeader()->isHidden());
    // A freshly built QTableWidget supplies Qt's default edit triggers, so the table must keep
    // them unchanged.
    QCOMPARE(table->editTriggers(), QTableWidget().editTriggers());
}

void TestMainWindow::showsIconsOnButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Begin") << "cmdBegin";
    QTest::newRow("Reset") << "cmdReset";
    QTest::newRow("Save") << "cmdSave";
    QTest::newRow("About") << "pushButton_2";
}

void TestMainWindow::showsIconsOnButtons()
{
    QFETCH(QString, name);
    MainWindow window;
    auto *button = window.findChild<QPushButton *>(name);
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->text().isEmpty());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // Same icon size as a freshly built QPushButton, so the buttons keep the style's default.
    QCOMPARE(button->iconSize(), QPushButton().iconSize());
}

void TestMainWindow::carriesImagesAtTheirSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("icon") << ":/main/resources/icon.png" << QSize(32, 32);
    QTest::newRow("start") << ":/main/resources/start.png" << QSize(16, 16);
    QTest::newRow("stop") << ":/main/resources/stop.png" << QSize(16, 16);
    QTest::newRow("reset") << ":/main/resources/reset.png" << QSize(32, 32);
    QTest::newRow("save") << ":/main/resources/save.png" << QSize(16, 16);
    QTest::newRow("about") << ":/main/resources/about.png" << QSize(26, 26);
}

void TestMainWindow::carriesImagesAtTheirSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Loaded from the application's compiled resources; a missing path gives a null image, and the
    // failure message names the path.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Each image must carry an alpha channel and use 32 bits per pixel.
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.depth(), 32);
}

void TestMainWindow::ownsOneIdleFetcher()
{
    MainWindow window;
    // findChildren searches the whole object tree, so there is exactly one fetcher anywhere under
    // the window, and it starts with tag 0 and not running.
    const auto fetchers = window.findChildren<Orv::RaVar::Web::CWebSocket *>();
    QCOMPARE(fetchers.size(), 1);
    QCOMPARE(fetchers.constFirst()->tag(), 0);
    QVERIFY(!fetchers.constFirst()->isRunning());
}

void TestMainWindow::buttonsReachTheirSlotsByName()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // About hands the product page to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "urlOpened");
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    // Removed right after the click, so later opens in this test do not reach this object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://www.tarnwell.example/cartolle/"))});

    // With a page in the table, Reset asks and Save offers its file dialog.
    window.addUrlRow(QStringLiteral("http://h/"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Weekly"));
    markAsPage(&window, 0);
    ModalDriver driver;
    // One answer is queued before each click, since each click blocks until its dialog closes.
    // seen() then lists the two dialogs in the order they opened.
    driver.queue(ModalDriver::clickButton(QMessageBox::No));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdReset")), Qt::LeftButton);
    driver.queue(ModalDriver::cancelDialog());
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QCOMPARE(driver.seen().size(), 2);
    QCOMPARE(driver.seen().at(0).text, QStringLiteral("Do you wish to reset and lose all data?"));
    QCOMPARE(driver.seen().at(1).className, QStringLiteral("QFileDialog"));
    QCOMPARE(driver.unexpected(), 0);

    // Begin starts a crawl: the host field and Reset are disabled at once,
    // and Begin becomes Stop. The window goes before its first fetch leaves
    // the event loop, so nothing is sent.
    auto *begin = window.findChild<QPushButton *>(QStringLiteral("cmdBegin"));
    const qint64 startIcon = begin->icon().cacheKey();
    window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->setText(QStringLiteral("http://www.h.example/a"));
    QTest::mouseClick(begin, Qt::LeftButton);
    QVERIFY(begin->isEnabled());
    QCOMPARE(begin->toolTip(), QStringLiteral("Stop the crawl"));
    // While a crawl runs, Escape is Begin's shortcut, so the key stops it.
    QCOMPARE(begin->shortcut(), QKeySequence(Qt::Key_Escape));
    QVERIFY(begin->icon().cacheKey() != startIcon);
    QVERIFY(!window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->isEnabled());
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("cmdReset"))->isEnabled());
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->text(), QStringLiteral("h.example"));

    // Stop: Begin again, with its own icon, no tool tip and no shortcut.
    QTest::mouseClick(begin, Qt::LeftButton);
    QCOMPARE(begin->toolTip(), QString());
    QCOMPARE(begin->shortcut(), QKeySequence());
    // Zero pages, because Stop came before the first fetch left the event loop.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lblStatus"))->text(),
             QStringLiteral("Stopped: 0 pages fetched, 1 rows"));
    QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->isEnabled());
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("cmdReset"))->isEnabled());
}

namespace {

// Builds a PageOutcome with a Latin-1 reason and content type; every other field keeps its
// default, so lastModified stays unset unless the caller sets it.
PageOutcome outcome(PageOutcome::Kind kind, int status, const char *reason, const char *contentType)
{
    PageOutcome result;
    result.kind = kind;
    result.status = status;
    result.reason = QString::fromLatin1(reason);
    result.contentType = QString::fromLatin1(contentType);
    return result;
}

// A shown window whose table holds these addresses.
void fillTable(MainWindow &window, const QStringList &addresses)
{
    // Every row gets depth "1", priority "0.98" and frequency "Weekly"; callers show the window
    // themselves after filling.
    for (const QString &address : addresses)
        window.addUrlRow(address, QStringLiteral("1"), QStringLiteral("0.98"), QStringLiteral("Weekly"));
}

} // namespace

void TestMainWindow::tellsEachRowsOutcomeOnHover_data()
{
    QTest::addColumn<QVariant>("outcome"); // none for a row not fetched
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("toolTip");

    PageOutcome page = outcome(PageOutcome::Kind::Page, 200, "OK", "text/html");
    // 08:30 UTC on that day appears in the tip as the date alone.
    page.lastModified = QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC);
    const QVariant fetched = QVariant::fromValue(page);
    const QVariant missing =
        QVariant::fromValue(outcome(PageOutcome::Kind::HttpError, 404, "Not Found", "text/html"));
    const QString address = QStringLiteral("http://h.example/a.html");

    // In the Url column the tip is the address, a newline, then the outcome line; in any other
    // column it is the outcome line alone, with parts joined by a middle dot.
    QTest::newRow("page, Url") << fetched << 0
                               << address + QStringLiteral("\n200 OK \u00B7 text/html \u00B7 Last-Modified 2024-05-01");
    QTest::newRow("page, Priority") << fetched << 2
                                    << QStringLiteral("200 OK \u00B7 text/html \u00B7 Last-Modified 2024-05-01");
    // For an HTTP error the line holds only status and reason, with no content type.
    QTest::newRow("404, Url") << missing << 0 << address + QStringLiteral("\n404 Not Found");
    QTest::newRow("404, Frequency") << missing << 3 << QStringLiteral("404 Not Found");
    // A row with no outcome shows only its address.
    QTest::newRow("not fetched, Url") << QVariant() << 0 << address;
}

void TestMainWindow::tellsEachRowsOutcomeOnHover()
{
    QFETCH(QVariant, outcome);
    QFETCH(int, column);
    QFETCH(QString, toolTip);

    MainWindow window;
    fillTable(window, {QStringLiteral("http://h.example/a.html")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    // The outcome is stored on the row's first cell only, yet columns 2 and 3 must show it, so the
    // view reads it from column 0 for every cell of the row.
    if (outcome.isValid())
        table->item(0, 0)->setData(OutcomeRole, outcome);

    // Hovered as a user would: the view asks for the tool tip of that cell.
    QToolTip::hideText();
    // The hideText call above clears any tip left by an earlier row, so the wait below cannot pass
    // on stale text. A QHelpEvent sent to the viewport at the cell's centre is what a hover
    // delivers.
    const QPoint at = table->visualRect(table->model()->index(0, column)).center();
    QHelpEvent hover(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), toolTip);
}

void TestMainWindow::copiesSelectedAddresses()
{
    MainWindow window;
    const QStringList addresses{QStringLiteral("http://h.example/"), QStringLiteral("http://h.example/a.html"),
                                QStringLiteral("http://h.example/b.html")};
    fillTable(window, addresses);
    window.show();
    // Active, not only exposed, so keyboard focus and Ctrl+C reach the table.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    table->setFocus();

    // The last row, then the first with Ctrl: two rows, copied in table order.
    const auto rowCentre = [table](int row) { return table->visualRect(table->model()->index(row, 1)).center(); };
    // Column 1 is clicked, yet with row selection the whole row is selected and its Url cell is
    // what gets copied.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(0));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // Rows 0 and 2 are joined by a newline in table order, though row 2 was clicked first. The
    // clipboard was cleared first, so stale text cannot match.
    QCOMPARE(QGuiApplication::clipboard()->text(), addresses.at(0) + QLatin1Char('\n') + addresses.at(2));
}

void TestMainWindow::offersCopyAndOpenInContextMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QList<QUrl>>("opened");

    // Copy gives the address as it reads, space included, and opens nothing. When Open is chosen,
    // the clipboard stays at the empty text it was cleared to.
    QTest::newRow("Copy address") << "Copy address" << "http://h.example/a b.html" << QList<QUrl>();
    // Open hands over the address with the space percent-encoded as %20.
    QTest::newRow("Open in browser") << "Open in browser" << ""
                                     << QList<QUrl>{QUrl(QStringLiteral("http://h.example/a%20b.html"))};
}

void TestMainWindow::offersCopyAndOpenInContextMenu()
{
    QFETCH(QString, entry);
    QFETCH(QString, copied);
    QFETCH(QList<QUrl>, opened);

    MainWindow window;
    fillTable(window, {QStringLiteral("http://h.example/"), QStringLiteral("http://h.example/a b.html")});
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    // Centre of the second row's Url cell; the right click there also selects that row, so the
    // menu acts on it.
    const QPoint at = table->visualRect(table->model()->index(1, 0)).center();

    // A right click on the second row, then its menu, answered from a timer.
    QTest::mouseClick(table->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QStringList entries;
    // The menu runs its own event loop inside the sendEvent call below, so this zero-delay timer
    // fires while the menu is open. The lambda records every entry, makes the wanted one active
    // and confirms it with Return.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // With no popup open nothing is recorded, and the entries check below fails.
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            entries.append(action->text());
            if (action->text() == entry)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QGuiApplication::clipboard()->clear();
    openedUrls.clear();
    // Registered just before the menu runs and removed right after it closes.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "urlOpened");
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table->viewport(), &menuEvent);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    QCOMPARE(entries, (QStringList{QStringLiteral("Copy address"), QStringLiteral("Open in browser")}));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(openedUrls, opened);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
