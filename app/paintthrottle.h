#ifndef CARTOLLE_APP_PAINTTHROTTLE_H
#define CARTOLLE_APP_PAINTTHROTTLE_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Keeps a busy crawl from repainting the table and the status line after
// every page: while it is on, those widgets are redrawn a few times a second,
// which is all an eye can follow, instead of hundreds of times.
class PaintThrottle : public QObject
{
public:
    static constexpr int interval = 100; // milliseconds between redraws

    PaintThrottle();

    void watch(const QList<QWidget *> &widgets);
    bool isOn() const { return m_timer.isActive(); }

    void turnOn();
    // Redraws at once and lets the widgets paint freely again.
    void turnOff();

private:
    void redraw();

    QTimer m_timer;
    QList<QPointer<QWidget>> m_widgets;
};

#endif
