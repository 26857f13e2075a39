// Save: the table as a sitemap file.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "sitemap/sitemapwriter.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTableWidget>

// Nothing happens on an empty table or a cancelled dialog; withXmlSuffix adds .xml unless the name
// already contains it anywhere, so site.xml.bak is kept.
void MainWindow::on_cmdSave_clicked()
{
    QTableWidget *table = form->tableUrls;
    if (table->rowCount() == 0)
        return;

    QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save Sitemap..."),
                                                    QString(), QString());
    if (fileName.isEmpty())
        return;
    fileName = withXmlSuffix(fileName);

    // The rows present now; a crawl may go on adding rows while a box is open.
    QVector<SitemapEntry> entries;
    entries.reserve(table->rowCount());
    for (int row = 0; row < table->rowCount(); ++row)
        entries.append(SitemapEntry{cellText(row, 0), cellText(row, 3), cellText(row, 2)});

    // An empty result means written; otherwise it is the reason shown below, and since QSaveFile
    // writes beside the file, a failed save leaves the old one as it was.
    const QString failure = writeFileAtomically(fileName, sitemapDocument(entries));
    if (!failure.isEmpty()) {
        QMessageBox box;
        box.setText(QStringLiteral("The sitemap could not be saved to %1.")
                        .arg(QDir::toNativeSeparators(fileName)));
        box.setInformativeText(failure);
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setWindowIcon(windowIcon());
        box.exec();
        return;
    }

    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Cartolle"));
    box.setText(QStringLiteral("Sitemap was save successfully"));
    box.exec();
}
