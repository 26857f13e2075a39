#include "app/mainwindowform.h"

#include "crawl/crawlrules.h"
#include "sitemap/maker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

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
    // Placed by the rectangle its band gives it, whatever margins the style
    // would add around it.
    widget->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    return widget;
}

QPushButton *makeIconButton(QWidget *parent, const char *objectName, const char *iconPath)
{
    auto *button = makeWidget<QPushButton>(parent, objectName);
    button->setCursor(QCursor(Qt::PointingHandCursor));
    button->setIcon(iconFrom(iconPath));
    return button;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text, nullptr);
}

// A widget and its place in its parent at the window's opening size.
struct Placed
{
    QWidget *widget;
    QRect place;
    bool grows = false; // takes added width (and, in a band that grows down, height)
};

// Widgets side by side across their parent, some overlapping. A grid whose
// lines are the widgets' own edges keeps each in its place at the opening
// size; the columns of the widgets that grow take any added width.
struct Band
{
    std::vector<Placed> widgets;
    bool growsDown = false;
};

int indexOf(const QVector<int> &edges, int edge)
{
    return int(std::lower_bound(edges.cbegin(), edges.cend(), edge) - edges.cbegin());
}

QVector<int> sortedEdges(QVector<int> edges)
{
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

QGridLayout *bandGrid(const Band &band, int width, int top, int bottom)
{
    QVector<int> xs{0, width};
    QVector<int> ys{top, bottom};
    for (const Placed &placed : band.widgets) {
        xs << placed.place.left() << placed.place.left() + placed.place.width();
        ys << placed.place.top() << placed.place.top() + placed.place.height();
    }
    xs = sortedEdges(xs);
    ys = sortedEdges(ys);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int column = 0; column + 1 < xs.size(); ++column)
        grid->setColumnMinimumWidth(column, xs.at(column + 1) - xs.at(column));
    for (int row = 0; row + 1 < ys.size(); ++row) {
        grid->setRowMinimumHeight(row, ys.at(row + 1) - ys.at(row));
        if (band.growsDown)
            grid->setRowStretch(row, 1);
    }
    // A band where nothing grows leaves the added room at its right.
    const bool anyGrows = std::any_of(band.widgets.cbegin(), band.widgets.cend(),
                                      [](const Placed &placed) { return placed.grows; });
    if (!anyGrows)
        grid->setColumnStretch(int(xs.size()) - 2, 1);
    for (const Placed &placed : band.widgets) {
        const QRect &place = placed.place;
        const int column = indexOf(xs, place.left());
        const int row = indexOf(ys, place.top());
        grid->addWidget(placed.widget, row, column, indexOf(ys, place.top() + place.height()) - row,
                        indexOf(xs, place.left() + place.width()) - column);
        if (!placed.grows) {
            placed.widget->setFixedSize(place.size());
            continue;
        }
        grid->setColumnStretch(column, 1);
        // Never smaller than at the opening size, whatever room a group
        // box's title asks for.
        placed.widget->setMinimumSize(place.size());
        if (!band.growsDown)
            placed.widget->setMaximumHeight(place.height());
    }
    return grid;
}

// Lays out parent, of size `size` at the opening size, as bands from top to
// bottom with the gaps between them kept.
void layOutBands(QWidget *parent, QSize size, const std::vector<Band> &bands)
{
    // The places are measured from the parent's corner, also in a group box
    // whose title the style leaves room for.
    parent->setAttribute(Qt::WA_LayoutOnEntireRect);
    auto *column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int y = 0;
    for (const Band &band : bands) {
        int top = size.height();
        int bottom = 0;
        for (const Placed &placed : band.widgets) {
            top = qMin(top, placed.place.top());
            bottom = qMax(bottom, placed.place.top() + placed.place.height());
        }
        column->addSpacing(top - y);
        column->addLayout(bandGrid(band, size.width(), top, bottom), band.growsDown ? 1 : 0);
        y = bottom;
    }
    column->addSpacing(size.height() - y);
}

} // namespace

void MainWindowForm::build(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(600, 400);
    window->setMinimumSize(QSize(600, 400));
    window->setWindowIcon(iconFrom(":/main/resources/icon.png"));

    centralWidget = makeWidget<QWidget>(window, "centralWidget");

    groupBox = makeWidget<QGroupBox>(centralWidget, "groupBox");
    txtURL = makeWidget<QLineEdit>(groupBox, "txtURL");
    cmdBegin = makeIconButton(groupBox, "cmdBegin", ":/main/resources/start.png");

    groupBox_2 = makeWidget<QGroupBox>(centralWidget, "groupBox_2");

    tableUrls = makeWidget<QTableWidget>(groupBox_2, "tableUrls");
    tableUrls->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableUrls->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableUrls->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableUrls->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableUrls->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableUrls->setShowGrid(false);
    tableUrls->setGridStyle(Qt::NoPen);
    // One line a row, a long address shortened in its middle, where two
    // addresses of one site differ least.
    tableUrls->setWordWrap(false);
    tableUrls->setTextElideMode(Qt::ElideMiddle);
    tableUrls->horizontalHeader()->setVisible(true);
    tableUrls->verticalHeader()->setVisible(false);

    cmdReset = makeIconButton(groupBox_2, "cmdReset", ":/main/resources/reset.png");
    cmdSave = makeIconButton(groupBox_2, "cmdSave", ":/main/resources/save.png");
    pushButton_2 = makeIconButton(groupBox_2, "pushButton_2", ":/main/resources/about.png");

    line = makeWidget<QFrame>(groupBox_2, "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    lblStatus = makeWidget<QLabel>(groupBox_2, "lblStatus");
    lblStatus->setStyleSheet(QStringLiteral("color: rgb(156, 156, 156);"));
    // A long status line is cut, not a reason for a wider window.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    cbFreq = makeWidget<QComboBox>(groupBox_2, "cbFreq");
    cbPriority = makeWidget<QComboBox>(groupBox_2, "cbPriority");
    label = makeWidget<QLabel>(groupBox_2, "label");
    label_2 = makeWidget<QLabel>(groupBox_2, "label_2");
    cbMaxLinks = makeWidget<QComboBox>(groupBox_2, "cbMaxLinks");
    label_3 = makeWidget<QLabel>(groupBox_2, "label_3");
    txtExclude = makeWidget<QLineEdit>(groupBox_2, "txtExclude");
    label_4 = makeWidget<QLabel>(groupBox_2, "label_4");

    // The window's opening layout, every widget where it has always been: the
    // table, the status line and the separator take any added room, the
    // buttons keep to the right and the captioned inputs to the left.
    layOutBands(centralWidget, QSize(600, 400),
                {Band{{{groupBox, QRect(10, 10, 580, 48), true}}},
                 Band{{{groupBox_2, QRect(10, 69, 581, 321), true}}, true}});
    layOutBands(groupBox, QSize(580, 48),
                {Band{{{txtURL, QRect(10, 17, 521, 24), true}, {cmdBegin, QRect(540, 17, 31, 24)}}}});
    layOutBands(groupBox_2, QSize(581, 321),
                {Band{{{tableUrls, QRect(10, 20, 561, 221), true}}, true},
                 Band{{{label_4, QRect(16, 250, 61, 16)},
                       {txtExclude, QRect(62, 248, 78, 20)},
                       {label_3, QRect(155, 250, 61, 16)},
                       {cbMaxLinks, QRect(210, 246, 61, 22)},
                       {label, QRect(286, 250, 61, 16)},
                       {cbPriority, QRect(330, 246, 61, 22)},
                       {label_2, QRect(408, 250, 61, 16)},
                       {cbFreq, QRect(468, 246, 101, 22)}}},
                 Band{{{line, QRect(10, 274, 560, 3), true}}},
                 Band{{{lblStatus, QRect(16, 291, 451, 16), true},
                       {pushButton_2, QRect(480, 281, 31, 31)},
                       {cmdReset, QRect(510, 281, 31, 31)},
                       {cmdSave, QRect(540, 281, 31, 31)}}}});

    window->setCentralWidget(centralWidget);

    applyTexts(window);

    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::showBeginAsStop(bool stop)
{
    cmdBegin->setIcon(iconFrom(stop ? ":/main/resources/stop.png" : ":/main/resources/start.png"));
    cmdBegin->setToolTip(stop ? tr("Stop the crawl") : QString());
    cmdBegin->setShortcut(stop ? QKeySequence(Qt::Key_Escape) : QKeySequence());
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
