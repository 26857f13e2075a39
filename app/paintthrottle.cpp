/*
 * Throttles painting by turning updates off on the watched widgets while on and, every interval
 * milliseconds, briefly turning them back on to repaint each one at once. The widgets are held as
 * QPointer, so any deleted since watch() are skipped.
 */
#include "app/paintthrottle.h"

PaintThrottle::PaintThrottle()
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &PaintThrottle::redraw);
}

void PaintThrottle::watch(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets)
        m_widgets.append(widget);
}

void PaintThrottle::turnOn()
{
    for (QWidget *widget : std::as_const(m_widgets)) {
        if (widget)
            widget->setUpdatesEnabled(false);
    }
    m_timer.start();
}

void PaintThrottle::redraw()
{
    for (QWidget *widget : std::as_const(m_widgets)) {
        if (!widget)
            continue;
        widget->setUpdatesEnabled(true);
        widget->repaint();
        widget->setUpdatesEnabled(false);
    }
}

void PaintThrottle::turnOff()
{
    m_timer.stop();
    for (QWidget *widget : std::as_const(m_widgets)) {
        if (widget)
            widget->setUpdatesEnabled(true);
    }
}
