// Reset and About, driven through the window.

#include "app/mainwindow.h"
#include "support/modaldriver.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

namespace {

// Host shown in the status label when the window opens and again after a confirmed Reset, compared
// as Latin-1 text.
const char makerHost[] = "www.tarnwell.example";

// Receives the addresses handed to the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every address opened while this object is the http handler, in order; aboutOpensProductPage
    // empties it before registering so the count starts at zero.
    QList<QUrl> urls;

public Q_SLOTS:
    // Registered by the name "open" through QDesktopServices::setUrlHandler, so the slot must keep
    // exactly this name and its single QUrl parameter.
    void open(const QUrl &url) { urls.append(url); }
};

// Everything Reset may or may not touch, as the user sees it.
struct WindowState
{
    QList<QStringList> rows;
    QStringList headers;
    QString status;
    QString host;
    bool hostEnabled = false;
    bool beginEnabled = false;
    bool resetEnabled = false;
    bool saveEnabled = false;
    int frequency = -1;
    int priority = -1;
    int maxLinks = -1;
    QString filter;
};

// Looks a widget up by object name anywhere under the window. A missing name stops the whole test
// run with qFatal instead of failing one case, because every caller uses the result at once.
template<typename T>
T *widget(const MainWindow &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

// Snapshot of the window read only through its child widgets, so a test can take one before a
// command and compare it with one taken afterwards.
WindowState stateOf(const MainWindow &window)
{
    WindowState state;
    const auto *table = widget<QTableWidget>(window, "tableUrls");
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells.append(table->item(row, column) ? table->item(row, column)->text() : QString());
        state.rows.append(cells);
    }
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *header = table->horizontalHeaderItem(column);
        state.headers.append(header ? header->text() : QString());
    }
    state.status = widget<QLabel>(window, "lblStatus")->text();
    state.host = widget<QLineEdit>(window, "txtURL")->text();
    state.hostEnabled = widget<QLineEdit>(window, "txtURL")->isEnabled();
    state.beginEnabled = widget<QPushButton>(window, "cmdBegin")->isEnabled();
    state.resetEnabled = widget<QPushButton>(window, "cmdReset")->isEnabled();
    state.saveEnabled = widget<QPushButton>(window, "cmdSave")->isEnabled();
    state.frequency = widget<QComboBox>(window, "cbFreq")->currentIndex();
    state.priority = widget<QComboBox>(window, "cbPriority")->currentIndex();
    state.maxLinks = widget<QComboBox>(window, "cbMaxLinks")->currentIndex();
    state.filter = widget<QLineEdit>(window, "txtExclude")->text();
    return state;
}

// Compares field by field so a failure names the field that differs; a failing QCOMPARE returns
// from this helper only, and the caller carries on.
void compareStates(const WindowState &actual, const WindowState &expected)
{
    QCOMPARE(actual.rows, expected.rows);
    QCOMPARE(actual.headers, expected.headers);
    QCOMPARE(actual.status, expected.status);
    QCOMPARE(actual.host, expected.host);
    QCOMPARE(actual.hostEnabled, expected.hostEnabled);
    QCOMPARE(actual.beginEnabled, expected.beginEnabled);
    QCOMPARE(actual.resetEnabled, expected.resetEnabled);
    QCOMPARE(actual.saveEnabled, expected.saveEnabled);
    QCOMPARE(actual.frequency, expected.frequency);
    QCOMPARE(actual.priority, expected.priority);
    QCOMPARE(actual.maxLinks, expected.maxLinks);
    QCOMPARE(actual.filter, expected.filter);
}

// A window after a crawl, with every input moved away from its default, and
// Begin, the host field and Save disabled so that a Reset that touches them
// shows.
void bringToCrawledState(MainWindow &window)
{
    // Three rows, the start page at depth 0 and two links at depth 1, so the table is not empty
    // and Reset has to ask before clearing it.
    window.addUrlRow(QStringLiteral("http://www.site.example"), QStringLiteral("0"), QStringLiteral("0.9"),
                     QStringLiteral("Daily"));
    window.addUrlRow(QStringLiteral("http://www.site.example/a"), QStringLiteral("1"), QStringLiteral("0.88"),
                     QStringLiteral("Daily"));
    window.addUrlRow(QStringLiteral("http://www.site.example/b"), QStringLiteral("1"), QStringLiteral("0.88"),
                     QStringLiteral("Daily"));
    widget<QLabel>(window, "lblStatus")->setText(QStringLiteral("Sitemap Generation Completed"));
    widget<QLineEdit>(window, "txtURL")->setText(QStringLiteral("site.example"));
    widget<QLineEdit>(window, "txtURL")->setEnabled(false);
    widget<QPushButton>(window, "cmdBegin")->setEnabled(false);
    widget<QPushButton>(window, "cmdSave")->setEnabled(false);
    // Indices away from each box's default: 3 is "Daily" where the default is "Weekly" at 0; 5 is
    // priority 100 - 2 * 5 = 90 hundredths, shown as "0.9", where the default is "1" at 0; 41 is
    // "42" links where the default is "5000".
    widget<QComboBox>(window, "cbFreq")->setCurrentIndex(3);
    widget<QComboBox>(window, "cbPriority")->setCurrentIndex(5);
    widget<QComboBox>(window, "cbMaxLinks")->setCurrentIndex(41);
    widget<QLineEdit>(window, "txtExclude")->setText(QStringLiteral("blog"));
}

// Shows the window once and waits until it is exposed, so the simulated click reaches a mapped
// button. A failed check here returns from this helper only.
void showAndClick(MainWindow &window, const char *button)
{
    if (!window.isVisible()) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    auto *target = widget<QPushButton>(window, button);
    // A disabled button would swallow the click without running its slot, and the test would pass
    // for the wrong reason.
    QVERIFY(target->isEnabled());
    // Returns once every dialog the click opened has been answered.
    QTest::mouseClick(target, Qt::LeftButton);
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resetWithEmptyTableShowsNothing();
    void resetDeclinedChangesNothing_data();
    void resetDeclinedChangesNothing();
    void resetConfirmedRestoresIdleState_data();
    void resetConfirmedRestoresIdleState();
    void aboutOpensProductPage();
    void cleanup();

private:
    // Clicks Reset, gives its confirmation box the answer, and checks that
    // the box, as it should look, was the one dialog shown.
    void answerReset(MainWindow &window, ModalDriver &driver, const ModalDriver::Answer &answer);

    // Outlives every registration; cleanup() removes it.
    UrlCatcher m_browser;
};

void TestCommands::cleanup()
{
    // Runs after every test function, so no later test still hands http addresses to m_browser.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestCommands::answerReset(MainWindow &window, ModalDriver &driver, const ModalDriver::Answer &answer)
{
    // Queued before the click, because the confirmation box is modal and the click does not return
    // until it is answered.
    driver.queue(answer);
    showAndClick(window, "cmdReset");

    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    // Exactly one dialog per Reset; the checks below then describe that one box.
    QCOMPARE(driver.seen().size(), 1);
    const ModalDriver::Seen &seen = driver.seen().at(0);
    QCOMPARE(seen.className, QStringLiteral("QMessageBox"));
    QCOMPARE(seen.text, QStringLiteral("Do you wish to reset and lose all data?"));
    QCOMPARE(seen.informativeText, QStringLiteral("Refresh Application?"));
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
    QCOMPARE(seen.icon, QMessageBox::Question);
    // Checked first so the cache-key comparison below is not made between two null icons.
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(seen.windowIconKey, window.windowIcon().cacheKey());
    // The box has no title of its own and no parent widget.
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.parent, nullptr);
}

void TestCommands::resetWithEmptyTableShowsNothing()
{
    MainWindow window;
    // A typed host shows that Reset with no rows does not even clear the inputs.
    widget<QLineEdit>(window, "txtURL")->setText(QStringLiteral("site.example"));
    const WindowState before = stateOf(window);
    QCOMPARE(before.rows.size(), 0);

    // Created with nothing queued, so any dialog Reset opened would be recorded and counted here.
    ModalDriver driver;
    showAndClick(window, "cmdReset");
    QCOMPARE(driver.seen().size(), 0);
    QCOMPARE(driver.unexpected(), 0);
    compareStates(stateOf(window), before);
}

void TestCommands::resetDeclinedChangesNothing_data()
{
    QTest::addColumn<int>("answer");
    // Each value indexes the answers array built in the test: 0 clicks No, 1 presses Escape, 2
    // closes the box.
    QTest::newRow("No") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("closed") << 2;
}

void TestCommands::resetDeclinedChangesNothing()
{
    QFETCH(int, answer);

    MainWindow window;
    bringToCrawledState(window);
    const WindowState before = stateOf(window);
    QCOMPARE(before.rows.size(), 3);

    ModalDriver driver;
    const ModalDriver::Answer answers[] = {ModalDriver::clickButton(QMessageBox::No),
                                           ModalDriver::pressKey(Qt::Key_Escape), ModalDriver::closeWindow()};
    answerReset(window, driver, answers[answer]);
    // A failed check in answerReset only leaves that helper, so the test stops here instead of
    // comparing states after a failure.
    if (QTest::currentTestFailed())
        return;
    compareStates(stateOf(window), before);
}

void TestCommands::resetConfirmedRestoresIdleState_data()
{
    QTest::addColumn<int>("answer");
    // Each value indexes the answers array: 0 clicks Yes, 1 presses Enter, 2 presses Return. All
    // three are expected to accept.
    QTest::newRow("Yes") << 0;
    QTest::newRow("Enter") << 1;
    QTest::newRow("Return") << 2;
}

void TestCommands::resetConfirmedRestoresIdleState()
{
    QFETCH(int, answer);

    MainWindow window;
    const WindowState atStart = stateOf(window);
    QCOMPARE(atStart.status, QLatin1String(makerHost));
    bringToCrawledState(window);
    const WindowState before = stateOf(window);

    ModalDriver driver;
    const ModalDriver::Answer answers[] = {ModalDriver::clickButton(QMessageBox::Yes),
                                           ModalDriver::pressKey(Qt::Key_Enter), ModalDriver::pressKey(Qt::Key_Return)};
    answerReset(window, driver, answers[answer]);
    if (QTest::currentTestFailed())
        return;

    // Reset changes only these fields: rows cleared, headers restored, status back to the maker
    // host, host field emptied and enabled, Begin enabled. Combo indices 3, 5 and 41, the filter
    // "blog", Save's disabled state and Reset's enabled state carry over unchanged.
    WindowState idle = before;
    idle.rows.clear();
    idle.headers = QStringList{QStringLiteral("Url"), QStringLiteral("Depth"), QStringLiteral("Priority"),
                               QStringLiteral("Frequency")};
    idle.status = QLatin1String(makerHost);
    idle.host = QString();
    idle.hostEnabled = true;
    idle.beginEnabled = true;
    compareStates(stateOf(window), idle);

    // The table is empty now, so a second Reset asks nothing.
    showAndClick(window, "cmdReset");
    // The driver keeps every dialog it has seen, so a count still at 1 means the second click
    // opened none.
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.unexpected(), 0);
    compareStates(stateOf(window), idle);

    // The rows are forgotten: the start row of the next crawl is new again.
    window.addUrlRow(QStringLiteral("http://www.site.example"), QStringLiteral("0"), QStringLiteral("1"),
                     QStringLiteral("Weekly"));
    QCOMPARE(stateOf(window).rows.size(), 1);
}

void TestCommands::aboutOpensProductPage()
{
    m_browser.urls.clear();
    // The catcher is a member, so it outlives both the window and this registration; cleanup()
    // drops the handler afterwards.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");

    MainWindow window;
    bringToCrawledState(window);
    const WindowState before = stateOf(window);
    ModalDriver driver;
    showAndClick(window, "pushButton_2");

    QCOMPARE(m_browser.urls.size(), 1);
    QCOMPARE(m_browser.urls.at(0), QUrl(QStringLiteral("http://www.tarnwell.example/cartolle/")));
    // The string form pins the exact address handed over, trailing slash included.
    QCOMPARE(m_browser.urls.at(0).toString(), QStringLiteral("http://www.tarnwell.example/cartolle/"));
    // About opens no dialog and leaves every input and the table as they were.
    QCOMPARE(driver.seen().size(), 0);
    QCOMPARE(driver.unexpected(), 0);
    compareStates(stateOf(window), before);
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
