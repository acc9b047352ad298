/*
 * Re-sends the wheel events that land on this item to a scrolling item, looked up anew for each
 * event so that a changed parent or target counts at once. With no receiver the event is ignored
 * and left to Qt's usual propagation.
 */
#include "views/reader/WheelRelay.h"

#include <QCoreApplication>
#include <QWheelEvent>

WheelRelay::WheelRelay(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void WheelRelay::setTarget(QQuickItem *target)
{
    if (target == m_target)
        return;
    m_target = target;
    emit targetChanged();
}

QQuickItem *WheelRelay::receiver() const
{
    return scrollerOf(this, m_target);
}

QQuickItem *WheelRelay::scrollerOf(const QQuickItem *item, QQuickItem *given)
{
    if (given)
        return given;
    for (QQuickItem *above = item->parentItem(); above; above = above->parentItem())
        if (above->inherits("QQuickFlickable"))
            return above;
    return nullptr;
}

void WheelRelay::wheelEvent(QWheelEvent *event)
{
    QQuickItem *to = receiver();
    if (!to) {
        event->ignore();
        return;
    }
    // Only the local position is converted, as the receiver has its own coordinates.
    QWheelEvent relayed(mapToItem(to, event->position()), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                        event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                        event->pointingDevice());
    // The constructor takes no timestamp, so it is copied separately.
    relayed.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(to, &relayed);
    event->accept();
}
