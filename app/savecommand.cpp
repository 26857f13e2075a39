// Save: the table's real pages as a sitemap file.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "sitemap/sitemapwriter.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTableWidget>

namespace {

QString askForFileName(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Save Sitemap..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds ".xml" itself, so its own question before replacing a
    // file sees the name that will be written.
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void MainWindow::on_cmdSave_clicked()
{
    QTableWidget *table = form->tableUrls;
    if (table->rowCount() == 0)
        return;

    // The rows present now; a crawl may go on adding rows while a box is open.
    const SitemapSelection selection = selectSitemapEntries(*table->model());

    if (selection.entries.isEmpty()) {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Cartolle"));
        box.setText(QStringLiteral("There is nothing to save yet."));
        box.setInformativeText(QStringLiteral("No address in the table has answered as a page (2xx with an HTML content type)."));
        box.setIcon(QMessageBox::Information);
        box.setWindowIcon(windowIcon());
        box.exec();
        return;
    }

    const QString fileName = askForFileName(this);
    if (fileName.isEmpty())
        return;

    const QString failure = writeFileAtomically(fileName, sitemapDocument(selection.entries));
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
    box.setInformativeText(savedCountText(selection));
    box.exec();
}
