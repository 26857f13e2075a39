// Reset and About.

#include "app/mainwindow.h"

#include "sitemap/maker.h"
#include "app/mainwindowform.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

void MainWindow::on_cmdReset_clicked()
{
    // An empty table has nothing to lose, so Reset asks nothing and changes nothing.
    if (form->tableUrls->rowCount() == 0)
        return;

    QMessageBox box;
    box.setText(QStringLiteral("Do you wish to reset and lose all data?"));
    box.setInformativeText(QStringLiteral("Refresh Application?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setIcon(QMessageBox::Question);
    box.setWindowIcon(windowIcon());
    // Any answer but Yes, including closing the box, leaves the table and inputs as they are.
    if (box.exec() != QMessageBox::Yes)
        return;

    form->lblStatus->setText(QString::fromLatin1(Maker::hostName));
    form->lblStatus->setToolTip(QString());
    // Every row goes, and Begin and the address field are enabled again so a new address can be
    // typed.
    form->tableUrls->setRowCount(0);
    form->txtURL->setText(QString());
    form->cmdBegin->setEnabled(true);
    form->txtURL->setEnabled(true);
}

void MainWindow::on_pushButton_2_clicked()
{
    // TolerantMode accepts the address as written, without strict parsing.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(Maker::productPage), QUrl::TolerantMode));
}
