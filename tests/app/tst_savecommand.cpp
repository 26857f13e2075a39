// Save, driven through the window: the file dialog, the boxes and the file.

#include "app/mainwindow.h"
#include "sitemap/schemacheck.h"
#include "support/files.h"
#include "support/modaldriver.h"
#include "support/rowoutcomes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// Lists every entry, hidden and system ones too, without "." and "..", sorted by name. A stray
// temporary or dot-file left beside a saved file therefore shows up in the comparisons. An empty
// folder gives an empty list.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Reads the row count from the window's child table named "tableUrls". The helpers below rely on
// the window having that child.
int rowCount(MainWindow &window)
{
    return window.findChild<QTableWidget *>(QStringLiteral("tableUrls"))->rowCount();
}

// Rows as a crawl leaves them: a page, unless told otherwise.
void addRow(MainWindow &window, const QString &url, const char *depth, const char *priority,
            const char *frequency, bool isPage = true)
{
    // The C strings are wrapped as Latin-1 text before they reach the window. The new row is
    // appended, so it is the last row of the table.
    window.addUrlRow(url, QLatin1String(depth), QLatin1String(priority), QLatin1String(frequency));
    // The row just added has index rowCount - 1, for example 0 after the first add. Rows added
    // with isPage false stay unmarked, so the save counts them as left out.
    if (isPage)
        markAsPage(&window, rowCount(window) - 1);
}

void addFirstRow(MainWindow &window)
{
    // The start page at depth 0 with priority 1. The one-row golden file is compared byte for byte
    // against a save of this row alone.
    addRow(window, QStringLiteral("http://www.example.com"), "0", "1", "Weekly");
}

// The row of a page reached from the start page; "é" arrives from a UTF-8
// page as two characters.
void addSecondRow(MainWindow &window)
{
    // The query carries "&" and percent escapes as well as the two-character "é". The saved XML
    // must hold all of them exactly as the two-row golden file does.
    addRow(window, QStringLiteral("http://www.example.com/caf\u00C3\u00A9?a=1&b=%3Cx%3E"), "1", "0.98", "Daily");
}

// Gives the system's message for an errno value, decoded from the local 8-bit encoding. The
// failure box's text is matched against the same message the process would produce for that code.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Qt Test runs these private slots in declaration order, with initTestCase first. Each slot named
// with _data fills the rows that run its namesake once per row.
class TestSaveCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void emptyTableShowsNothing();
    void cancelledDialogWritesNothing_data();
    void cancelledDialogWritesNothing();
    void writesTheTable_data();
    void writesTheTable();
    void savingTwiceReplacesTheFile();
    void declinedOverwriteKeepsTheFile();
    void writesOnlyRealPages();
    void tableWithoutPagesWritesNothing();
    void failureLeavesTheOldFile_data();
    void failureLeavesTheOldFile();

private:
    void showAndClickSave(MainWindow &window);
    void verifyFileDialog(const ModalDriver::Seen &seen, const MainWindow &window);
    void verifySuccessBox(const ModalDriver::Seen &seen, const QString &counts = oneWritten);
    // The default success text, shared by the tests that save a single page with nothing left out.
    static const QString oneWritten;

    // The folder the file dialog opens in; nothing may ever land there.
    QTemporaryDir m_startFolder;
};

const QString TestSaveCommand::oneWritten =
    QStringLiteral("1 address written, 0 left out (not fetched, failed, redirected or not a page).");

// The start folder becomes the working directory for the whole run. Anything written through a
// relative or fallback path lands there, and the tests check that it stays empty.
void TestSaveCommand::initTestCase()
{
    QVERIFY(m_startFolder.isValid());
    QVERIFY(QDir::setCurrent(m_startFolder.path()));
}

// Shows the window only on the first call. Later saves from the same window, as in
// savingTwiceReplacesTheFile, reuse the exposed window.
void TestSaveCommand::showAndClickSave(MainWindow &window)
{
    if (!window.isVisible()) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    auto *save = window.findChild<QPushButton *>(QStringLiteral("cmdSave"));
    QVERIFY(save);
    // The button must be enabled even with an empty table, because emptyTableShowsNothing clicks
    // it with no rows.
    QVERIFY(save->isEnabled());
    // Returns once every dialog the click opened has been answered.
    QTest::mouseClick(save, Qt::LeftButton);
}

// The file dialog must belong to the main window, with this exact title.
void TestSaveCommand::verifyFileDialog(const ModalDriver::Seen &seen, const MainWindow &window)
{
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QCOMPARE(seen.title, QStringLiteral("Save Sitemap..."));
    QCOMPARE(seen.parent, &window);
}

// The success box is compared exactly on title, text, counts, icon and buttons, and it must have
// no parent.
void TestSaveCommand::verifySuccessBox(const ModalDriver::Seen &seen, const QString &counts)
{
    QCOMPARE(seen.className, QStringLiteral("QMessageBox"));
    QCOMPARE(seen.title, QStringLiteral("Cartolle"));
    QCOMPARE(seen.text, QStringLiteral("Sitemap was save successfully"));
    QCOMPARE(seen.informativeText, counts);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.parent, nullptr);
}

// With no rows the click opens no dialog at all and writes no file.
void TestSaveCommand::emptyTableShowsNothing()
{
    MainWindow window;
    ModalDriver driver;
    showAndClickSave(window);
    QCOMPARE(driver.seen().size(), 0);
    QCOMPARE(driver.unexpected(), 0);
    QCOMPARE(entriesOf(m_startFolder.path()), QStringList());
}

// Both ways of dismissing the file dialog must give the same outcome.
void TestSaveCommand::cancelledDialogWritesNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestSaveCommand::cancelledDialogWritesNothing()
{
    QFETCH(bool, byEscape);

    MainWindow window;
    addFirstRow(window);
    ModalDriver driver;
    // Only one answer is queued, for the file dialog. Any later dialog would have nothing queued
    // for it.
    driver.queue(byEscape ? ModalDriver::pressKey(Qt::Key_Escape) : ModalDriver::cancelDialog());
    showAndClickSave(window);

    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    // Exactly one dialog was seen, the file dialog, and the start folder stayed empty.
    QCOMPARE(driver.seen().size(), 1);
    verifyFileDialog(driver.seen().at(0), window);
    QCOMPARE(entriesOf(m_startFolder.path()), QStringList());
}

// Each row gives the name typed into the dialog, the name expected on disk, how many table rows to
// save, and the golden file to compare with. For example, "sitemap" is written as "sitemap.xml",
// while "map.XML" is kept as it stands.
void TestSaveCommand::writesTheTable_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("golden");

    const QString oneRow = QStringLiteral("sitemap-one-row.xml");
    QTest::newRow("no suffix") << "sitemap" << "sitemap.xml" << 1 << oneRow;
    QTest::newRow("suffix") << "sitemap.xml" << "sitemap.xml" << 1 << oneRow;
    // The dialog adds ".xml" to a name without a suffix, and only then.
    QTest::newRow("capital suffix") << "map.XML" << "map.XML" << 1 << oneRow;
    // These names already have a suffix, even if it only contains "xml", so they are kept
    // unchanged.
    QTest::newRow(".xml inside") << "a.xml.bak" << "a.xml.bak" << 1 << oneRow;
    QTest::newRow(".xmlx") << "site.xmlx" << "site.xmlx" << 1 << oneRow;
    // The only row with two table rows, so addSecondRow runs and the two-row golden file applies.
    QTest::newRow("two rows") << "sitemap" << "sitemap.xml" << 2 << "sitemap-two-rows.xml";
}

void TestSaveCommand::writesTheTable()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(int, rows);
    QFETCH(QString, golden);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty result means the golden file could not be read. Checking that first stops the test
    // from comparing against nothing.
    const QByteArray expected = goldenFile(qPrintable(golden));
    QVERIFY(!expected.isEmpty());

    MainWindow window;
    addFirstRow(window);
    if (rows > 1)
        addSecondRow(window);
    ModalDriver driver;
    // Answers are queued in the order the dialogs appear: first the file name, then Ok on the
    // success box.
    driver.queue(ModalDriver::chooseFile(folder.filePath(chosen)));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(window);

    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    QCOMPARE(driver.seen().size(), 2);
    verifyFileDialog(driver.seen().at(0), window);
    // With two pages the counts switch to the plural "addresses".
    verifySuccessBox(driver.seen().at(1),
                     rows == 1 ? oneWritten
                               : QStringLiteral("2 addresses written, 0 left out (not fetched, failed, redirected "
                                                "or not a page)."));

    // Exactly the one file, no temporary left beside it.
    QCOMPARE(entriesOf(folder.path()), QStringList{written});
    const QString path = folder.filePath(written);
    // The saved bytes must equal the golden file exactly, so escaping and layout are checked as
    // well as content.
    QCOMPARE(readFile(path), expected);
    QCOMPARE(entriesOf(m_startFolder.path()), QStringList());
    CARTOLLE_VERIFY_SITEMAP_SCHEMA(path);
}

// Three saves go to one path: one row, then two rows from the same window, then one row from a new
// window. The driver's list of seen dialogs grows across all three, so the later indexes continue
// from the earlier ones.
void TestSaveCommand::savingTwiceReplacesTheFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.xml"));
    const QByteArray oneRow = goldenFile("sitemap-one-row.xml");
    const QByteArray twoRows = goldenFile("sitemap-two-rows.xml");
    QVERIFY(!oneRow.isEmpty() && !twoRows.isEmpty());

    MainWindow window;
    addFirstRow(window);
    ModalDriver driver;
    driver.queue(ModalDriver::chooseFile(path));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(window);
    QCOMPARE(driver.seen().size(), 2);
    QCOMPARE(readFile(path), oneRow);

    // A longer table over the file: the dialog asks before replacing it.
    addSecondRow(window);
    driver.queue(ModalDriver::chooseFile(path));
    // Yes answers the file dialog's question about replacing the existing file.
    driver.queue(ModalDriver::clickButton(QMessageBox::Yes));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(window);
    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    // Two dialogs from the first save, plus the file dialog, its question and the success box:
    // five in all.
    QCOMPARE(driver.seen().size(), 5);
    verifyFileDialog(driver.seen().at(2), window);
    const ModalDriver::Seen &confirmation = driver.seen().at(3);
    QCOMPARE(confirmation.className, QStringLiteral("QMessageBox"));
    // Only the file's name is required in the question; the rest of its wording is not checked.
    QVERIFY2(confirmation.text.contains(QLatin1String("site.xml")), qPrintable(confirmation.text));
    QVERIFY(confirmation.buttons.testFlag(QMessageBox::Yes));
    verifySuccessBox(driver.seen().at(4),
                     QStringLiteral("2 addresses written, 0 left out (not fetched, failed, redirected or not a page)."));
    QCOMPARE(readFile(path), twoRows);

    // A shorter table over the longer file leaves nothing of the longer one.
    MainWindow other;
    addFirstRow(other);
    driver.queue(ModalDriver::chooseFile(path));
    driver.queue(ModalDriver::clickButton(QMessageBox::Yes));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(other);
    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    QCOMPARE(driver.seen().size(), 8);
    verifySuccessBox(driver.seen().at(7));
    // The file equals the shorter golden file exactly, so no tail of the two-row content is left
    // behind.
    QCOMPARE(readFile(path), oneRow);

    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("site.xml")});
    CARTOLLE_VERIFY_SITEMAP_SCHEMA(path);
}

// The file is written beforehand with the two-row content, so the save must ask before replacing
// it.
void TestSaveCommand::declinedOverwriteKeepsTheFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.xml"));
    const QByteArray old = goldenFile("sitemap-two-rows.xml");
    QVERIFY(writeFile(path, old));

    MainWindow window;
    addFirstRow(window);
    ModalDriver driver;
    driver.queue(ModalDriver::chooseFile(path));
    driver.queue(ModalDriver::clickButton(QMessageBox::No));
    // The file dialog stays open after a No.
    driver.queue(ModalDriver::cancelDialog());
    showAndClickSave(window);

    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    // The file dialog, the question, and the file dialog again after No, which counts as a new
    // sighting.
    QCOMPARE(driver.seen().size(), 3);
    verifyFileDialog(driver.seen().at(0), window);
    QCOMPARE(driver.seen().at(1).className, QStringLiteral("QMessageBox"));
    verifyFileDialog(driver.seen().at(2), window);
    // Declining leaves the old bytes untouched.
    QCOMPARE(readFile(path), old);
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("site.xml")});
}

// Non-pages and pages alternate in the table. The output must match the two-row golden file, so
// the rows left out leave no trace in it.
void TestSaveCommand::writesOnlyRealPages()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    MainWindow window;
    addRow(window, QStringLiteral("http://example.com/gone.html"), "0", "1", "Weekly", false);
    addFirstRow(window);
    addRow(window, QStringLiteral("http://example.com/never-fetched.html"), "1", "0.98", "Daily", false);
    addSecondRow(window);
    ModalDriver driver;
    // No suffix is given, so the file is expected as map.xml.
    driver.queue(ModalDriver::chooseFile(folder.filePath(QStringLiteral("map"))));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(window);

    QCOMPARE(driver.unexpected(), 0);
    QCOMPARE(driver.seen().size(), 2);
    verifySuccessBox(driver.seen().at(1),
                     QStringLiteral("2 addresses written, 2 left out (not fetched, failed, redirected or not a page)."));
    // The pages, in table order, as if the other rows were not there.
    QCOMPARE(readFile(folder.filePath(QStringLiteral("map.xml"))), goldenFile("sitemap-two-rows.xml"));
    // Saving does not drop the rows that were left out from the table.
    QCOMPARE(rowCount(window), 4);
}

// A table whose only row is not a page gets a single explaining box and is never offered a file
// dialog.
void TestSaveCommand::tableWithoutPagesWritesNothing()
{
    MainWindow window;
    addRow(window, QStringLiteral("http://example.com/gone.html"), "0", "1", "Weekly", false);
    ModalDriver driver;
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(window);

    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    // A box says why; no file dialog is offered.
    QCOMPARE(driver.seen().size(), 1);
    const ModalDriver::Seen &box = driver.seen().at(0);
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.text, QStringLiteral("There is nothing to save yet."));
    QCOMPARE(box.informativeText,
             QStringLiteral("No address in the table has answered as a page (2xx with an HTML content type)."));
    QCOMPARE(entriesOf(m_startFolder.path()), QStringList());
}

// Each row gives the chosen and written names, whether a read-only old file exists beforehand, and
// the errno whose message the failure box must show: ENOENT for a missing folder, EACCES for a
// read-only file.
void TestSaveCommand::failureLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("error");

    QTest::newRow("folder that does not exist") << "missing/site.xml" << "missing/site.xml" << false << ENOENT;
    QTest::newRow("read-only file") << "site.xml" << "site.xml" << true << EACCES;
    // The dialog adds ".xml" itself, so it asks before replacing site.xml.
    QTest::newRow("read-only file, suffix added") << "site" << "site.xml" << true << EACCES;
}

void TestSaveCommand::failureLeavesTheOldFile()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, oldFile);
    QFETCH(int, error);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Built from the written name, because "site" is saved as site.xml.
    const QString path = folder.filePath(written);
    const QByteArray old = goldenFile("sitemap-two-rows.xml");
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // The mode bits alone; the "User" flags say what this process may do.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (oldFile) {
        QVERIFY(writeFile(path, old));
        // Read bits only, for owner, group and others, so replacing the file must fail.
        QVERIFY(QFile::setPermissions(path, readOnly));
    }
    // A snapshot taken before the save, so that any file left afterwards shows up as a difference.
    const QStringList before = entriesOf(folder.path());

    MainWindow window;
    addFirstRow(window);
    ModalDriver driver;
    driver.queue(ModalDriver::chooseFile(folder.filePath(chosen)));
    // The dialog asks only when a file is already there. The missing-folder row has none, so no
    // Yes is queued for it.
    const bool dialogAsks = oldFile;
    if (dialogAsks)
        driver.queue(ModalDriver::clickButton(QMessageBox::Yes));
    driver.queue(ModalDriver::clickButton(QMessageBox::Ok));
    showAndClickSave(window);

    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(driver.allAnswered());
    // The file dialog, its question if it asked, the failure box and no success box.
    QCOMPARE(driver.seen().size(), dialogAsks ? 3 : 2);
    verifyFileDialog(driver.seen().at(0), window);

    // The failure box is always the last dialog seen, whether or not a question came before it.
    const ModalDriver::Seen &failure = driver.seen().last();
    QCOMPARE(failure.className, QStringLiteral("QMessageBox"));
    QCOMPARE(failure.title, QString());
    // The path appears with native separators, as the box shows it to the user.
    QVERIFY2(failure.text.contains(QDir::toNativeSeparators(path)), qPrintable(failure.text));
    QVERIFY2(failure.informativeText.contains(systemText(error)), qPrintable(failure.informativeText));
    QCOMPARE(failure.icon, QMessageBox::Warning);
    QCOMPARE(failure.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(failure.defaultButton, QMessageBox::Ok);
    // A null window icon would make the cache key comparison below say nothing, so a real icon is
    // required first.
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(failure.windowIconKey, window.windowIcon().cacheKey());
    QCOMPARE(failure.parent, nullptr);

    // Nothing written, nothing left behind, the old file as it was.
    QCOMPARE(entriesOf(folder.path()), before);
    if (oldFile) {
        QCOMPARE(readFile(path), old);
        // Masking with the mode bits ignores the per-process "User" flags. The file must still be
        // exactly r--r--r-- after the failed save.
        QCOMPARE(QFile::permissions(path) & modeBits, readOnly);
    } else {
        // The missing folder must still be missing, so the save did not create it.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    }
    QCOMPARE(entriesOf(m_startFolder.path()), QStringList());
}

// Creates the application object the windows need, then runs the slots.
QTEST_MAIN(TestSaveCommand)
#include "tst_savecommand.moc"
