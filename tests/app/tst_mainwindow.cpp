#include "app/mainwindow.h"
#include "support/modaldriver.h"
#include "support/rowoutcomes.h"
#include "web/cwebsocket.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

class TestMainWindow : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void urlOpened(const QUrl &url) { openedUrls.append(url); }

private Q_SLOTS:
    void declaresSlotsInOrder();
    void isFixedAtSixHundredByFourHundred();
    void buildsWidgetTree_data();
    void buildsWidgetTree();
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

private:
    QList<QUrl> openedUrls;
};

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

void TestMainWindow::isFixedAtSixHundredByFourHundred()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(600, 400));
    QCOMPARE(window.minimumSize(), QSize(600, 400));
    QCOMPARE(window.maximumSize(), QSize(600, 400));
    window.resize(800, 700);
    QCOMPARE(window.size(), QSize(600, 400));
    window.resize(100, 100);
    QCOMPARE(window.size(), QSize(600, 400));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
}

void TestMainWindow::buildsWidgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");

    struct Row
    {
        const char *name;
        const char *className;
        const char *parent;
        QRect geometry;
    };
    const Row rows[] = {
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
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.name << row.className << row.parent << row.geometry;
}

void TestMainWindow::buildsWidgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);

    MainWindow window;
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

void TestMainWindow::setsTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("groupBox") << "groupBox" << "Universal Resource Identifier:";
    QTest::newRow("groupBox_2") << "groupBox_2" << "URL's";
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
    for (int i = 0; i < 50; ++i) {
        // 1, 0.98, ... 0.02: computed here as hundredths, so no rounding can creep in.
        const int hundredths = 100 - 2 * i;
        const QString expected = hundredths == 100 ? QStringLiteral("1")
            : hundredths % 10 == 0 ? QStringLiteral("0.%1").arg(hundredths / 10)
                                   : QStringLiteral("0.%1").arg(hundredths, 2, 10, QLatin1Char('0'));
        QCOMPARE(box->itemText(i), expected);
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
        QCOMPARE(header->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter));
    }
    QCOMPARE(table->horizontalHeader()->sectionSize(0), 220);
    QCOMPARE(table->horizontalHeader()->sectionSize(1), table->horizontalHeader()->defaultSectionSize());
}

void TestMainWindow::setsTableViewSettings()
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableUrls"));
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QCOMPARE(table->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QVERIFY(!table->showGrid());
    QCOMPARE(table->gridStyle(), Qt::NoPen);
    QVERIFY(table->wordWrap());
    QVERIFY(!table->horizontalHeader()->isHidden());
    QVERIFY(table->verticalHeader()->isHidden());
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
    QCOMPARE(button->iconSize(), QPushButton().iconSize());
}

void TestMainWindow::carriesImagesAtTheirSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("icon") << ":/main/resources/icon.png" << QSize(32, 32);
    QTest::newRow("start") << ":/main/resources/start.png" << QSize(16, 16);
    QTest::newRow("reset") << ":/main/resources/reset.png" << QSize(32, 32);
    QTest::newRow("save") << ":/main/resources/save.png" << QSize(16, 16);
    QTest::newRow("about") << ":/main/resources/about.png" << QSize(26, 26);
}

void TestMainWindow::carriesImagesAtTheirSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.depth(), 32);
}

void TestMainWindow::ownsOneIdleFetcher()
{
    MainWindow window;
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
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://www.tarnwell.example/cartolle/"))});

    // With a page in the table, Reset asks and Save offers its file dialog.
    window.addUrlRow(QStringLiteral("http://h/"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Weekly"));
    markAsPage(&window, 0);
    ModalDriver driver;
    driver.queue(ModalDriver::clickButton(QMessageBox::No));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdReset")), Qt::LeftButton);
    driver.queue(ModalDriver::cancelDialog());
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QCOMPARE(driver.seen().size(), 2);
    QCOMPARE(driver.seen().at(0).text, QStringLiteral("Do you wish to reset and lose all data?"));
    QCOMPARE(driver.seen().at(1).className, QStringLiteral("QFileDialog"));
    QCOMPARE(driver.unexpected(), 0);

    // Begin starts a crawl: the inputs are disabled at once. The window goes
    // before its first fetch leaves the event loop, so nothing is sent.
    auto *begin = window.findChild<QPushButton *>(QStringLiteral("cmdBegin"));
    window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->setText(QStringLiteral("http://www.h.example/a"));
    QTest::mouseClick(begin, Qt::LeftButton);
    QVERIFY(!begin->isEnabled());
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("txtURL"))->text(), QStringLiteral("h.example"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
