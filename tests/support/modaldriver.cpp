#include "support/modaldriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

ModalDriver::ModalDriver(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

void ModalDriver::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible() || m_answered.contains(dialog))
        return;
    m_answered.removeAll(nullptr);
    m_answered.append(dialog);

    Seen seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    seen.parent = dialog->parentWidget();
    seen.hasWindowIcon = !dialog->windowIcon().isNull();
    seen.windowIconKey = dialog->windowIcon().cacheKey();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        if (box->defaultButton())
            seen.defaultButton = box->standardButton(box->defaultButton());
    }
    m_seen.append(seen);

    if (m_answers.empty()) {
        ++m_unexpected;
        qWarning("unexpected dialog: %s \"%s\" \"%s\"", qPrintable(seen.className), qPrintable(seen.title),
                 qPrintable(seen.text));
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
        return;
    }
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    // Answer from the event loop, not from inside this poll.
    QPointer<QWidget> target(dialog);
    QTimer::singleShot(0, this, [this, target, answer] {
        if (!target)
            return;
        answer(target);
        // A dialog that is still open a while after its answer (a file
        // dialog after "No" to its overwrite question, or an answer that did
        // not fit) is answered again: with the next queued answer, or
        // rejected as unexpected. No test waits on it. Every dialog answered
        // is remembered, so that one that is only on its way out, or waits
        // under a box of its own, is not answered twice.
        QTimer::singleShot(250, this, [this, target] {
            if (target && target->isVisible() && QApplication::activeModalWidget() == target)
                m_answered.removeAll(target);
        });
    });
}

ModalDriver::Answer ModalDriver::clickButton(QMessageBox::StandardButton which)
{
    return [which](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY2(box, "expected a message box");
        QAbstractButton *button = box->button(which);
        QVERIFY2(button, "the message box lacks the expected button");
        button->click();
    };
}

ModalDriver::Answer ModalDriver::pressKey(Qt::Key key)
{
    return [key](QWidget *dialog) { QTest::keyClick(dialog, key); };
}

ModalDriver::Answer ModalDriver::closeWindow()
{
    return [](QWidget *dialog) { dialog->close(); };
}

ModalDriver::Answer ModalDriver::chooseFile(const QString &path)
{
    return [path](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY2(fileDialog, "expected a file dialog");
        fileDialog->selectFile(path);
        // The dialog leaves its name field alone while the field has the
        // focus, as it has in a shown save dialog; the whole path there is
        // taken as it stands.
        if (auto *nameField = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameField->setText(path);
        static_cast<QDialog *>(fileDialog)->accept();
    };
}

ModalDriver::Answer ModalDriver::cancelDialog()
{
    return [](QWidget *dialog) {
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
    };
}
