#include "app/mainwindowform.h"

#include "crawl/crawlrules.h"
#include "sitemap/maker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

namespace {

QIcon iconFrom(const char *resourcePath)
{
    QIcon icon;
    icon.addFile(QString::fromLatin1(resourcePath), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

template<typename Widget>
Widget *makeWidget(QWidget *parent, const char *objectName)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

QPushButton *makeIconButton(QWidget *parent, const char *objectName, const QRect &geometry,
                            const char *iconPath)
{
    auto *button = makeWidget<QPushButton>(parent, objectName);
    button->setGeometry(geometry);
    button->setCursor(QCursor(Qt::PointingHandCursor));
    button->setIcon(iconFrom(iconPath));
    return button;
}

QLabel *makeLabel(QWidget *parent, const char *objectName, const QRect &geometry)
{
    auto *label = makeWidget<QLabel>(parent, objectName);
    label->setGeometry(geometry);
    return label;
}

QComboBox *makeComboBox(QWidget *parent, const char *objectName, const QRect &geometry)
{
    auto *box = makeWidget<QComboBox>(parent, objectName);
    box->setGeometry(geometry);
    return box;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text, nullptr);
}

} // namespace

void MainWindowForm::build(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(600, 400);
    window->setMinimumSize(QSize(600, 400));
    window->setMaximumSize(QSize(600, 400));
    window->setWindowIcon(iconFrom(":/main/resources/icon.png"));

    centralWidget = makeWidget<QWidget>(window, "centralWidget");

    groupBox = makeWidget<QGroupBox>(centralWidget, "groupBox");
    groupBox->setGeometry(QRect(10, 10, 580, 48));
    txtURL = makeWidget<QLineEdit>(groupBox, "txtURL");
    txtURL->setGeometry(QRect(10, 17, 521, 24));
    cmdBegin = makeIconButton(groupBox, "cmdBegin", QRect(540, 17, 31, 24), ":/main/resources/start.png");

    groupBox_2 = makeWidget<QGroupBox>(centralWidget, "groupBox_2");
    groupBox_2->setGeometry(QRect(10, 69, 581, 321));

    tableUrls = makeWidget<QTableWidget>(groupBox_2, "tableUrls");
    tableUrls->setGeometry(QRect(10, 20, 561, 221));
    tableUrls->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableUrls->setSelectionMode(QAbstractItemView::SingleSelection);
    tableUrls->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableUrls->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableUrls->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableUrls->setShowGrid(false);
    tableUrls->setGridStyle(Qt::NoPen);
    tableUrls->setWordWrap(true);
    tableUrls->horizontalHeader()->setVisible(true);
    tableUrls->verticalHeader()->setVisible(false);

    cmdReset = makeIconButton(groupBox_2, "cmdReset", QRect(510, 281, 31, 31), ":/main/resources/reset.png");
    cmdSave = makeIconButton(groupBox_2, "cmdSave", QRect(540, 281, 31, 31), ":/main/resources/save.png");
    pushButton_2 = makeIconButton(groupBox_2, "pushButton_2", QRect(480, 281, 31, 31), ":/main/resources/about.png");

    line = makeWidget<QFrame>(groupBox_2, "line");
    line->setGeometry(QRect(10, 274, 560, 3));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    lblStatus = makeLabel(groupBox_2, "lblStatus", QRect(16, 291, 451, 16));
    lblStatus->setStyleSheet(QStringLiteral("color: rgb(156, 156, 156);"));

    cbFreq = makeComboBox(groupBox_2, "cbFreq", QRect(468, 246, 101, 22));
    cbPriority = makeComboBox(groupBox_2, "cbPriority", QRect(330, 246, 61, 22));
    label = makeLabel(groupBox_2, "label", QRect(286, 250, 61, 16));
    label_2 = makeLabel(groupBox_2, "label_2", QRect(408, 250, 61, 16));
    cbMaxLinks = makeComboBox(groupBox_2, "cbMaxLinks", QRect(210, 246, 61, 22));
    label_3 = makeLabel(groupBox_2, "label_3", QRect(155, 250, 61, 16));
    txtExclude = makeWidget<QLineEdit>(groupBox_2, "txtExclude");
    txtExclude->setGeometry(QRect(62, 248, 78, 20));
    label_4 = makeLabel(groupBox_2, "label_4", QRect(16, 250, 61, 16));

    window->setCentralWidget(centralWidget);

    applyTexts(window);

    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::applyTexts(QMainWindow *window)
{
    window->setWindowTitle(tr("Cartolle v1.0"));
    groupBox->setTitle(tr("Universal Resource Identifier:"));
    cmdBegin->setText(QString());
    groupBox_2->setTitle(tr("URL's"));
    cmdReset->setText(QString());
    cmdSave->setText(QString());
    pushButton_2->setText(QString());
    lblStatus->setText(tr(Maker::hostName));
    cbFreq->clear();
    QStringList frequencies;
    for (const char *frequency : frequencyChoices)
        frequencies.append(tr(frequency));
    cbFreq->insertItems(0, frequencies);
    label->setText(tr("Priority:"));
    label_2->setText(tr("Frequency:"));
    label_3->setText(tr("Max Links:"));
    label_4->setText(tr("Include:"));
    txtExclude->setToolTip(tr("Only links that contain this text are followed"));
}
