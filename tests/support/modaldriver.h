#ifndef CARTOLLE_TESTS_MODALDRIVER_H
#define CARTOLLE_TESTS_MODALDRIVER_H

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <deque>

class QWidget;

// Answers the modal dialogs that a test makes the window open. Each queued
// answer is given to the next modal widget that appears, from a timer, so
// that the test never waits on a dialog that nobody closes. A dialog that
// appears with no answer queued is rejected and counted as unexpected; one
// that stays open after its answer gets the next answer in the queue.
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget *dialog)>;

    explicit ModalDriver(QObject *parent = nullptr);

    void queue(Answer answer) { m_answers.push_back(std::move(answer)); }

    // What the dialogs looked like when they were answered.
    struct Seen
    {
        QString className;
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        bool hasWindowIcon = false;
        // QIcon::cacheKey() of the dialog's window icon: equal to the key of
        // the icon it was given, so a test can tell which icon it shows.
        qint64 windowIconKey = 0;
        QWidget *parent = nullptr;
    };
    const QVector<Seen> &seen() const { return m_seen; }
    int unexpected() const { return m_unexpected; }
    bool allAnswered() const { return m_answers.empty(); }

    // Ready-made answers.
    static Answer clickButton(QMessageBox::StandardButton button);
    static Answer pressKey(Qt::Key key);
    static Answer closeWindow();
    static Answer chooseFile(const QString &path);
    static Answer cancelDialog();

private:
    void poll();

    QTimer m_timer;
    std::deque<Answer> m_answers;
    QVector<Seen> m_seen;
    QList<QPointer<QWidget>> m_answered;
    int m_unexpected = 0;
};

#endif
