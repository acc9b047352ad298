#include "views/kit/ToolTips.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

bool ToolTips::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (auto *window = qobject_cast<QQuickWindow *>(watched))
            close(window);
        break;
    default:
        break;
    }
    return false;
}

void ToolTips::close(QQuickWindow *window)
{
    // A shown popup's item sits in the window's overlay, a child of the window's root
    // item, and belongs to its popup; the overlay and the tooltip type are known by class
    // name only, as Qt keeps both private.
    if (!window->contentItem())
        return;
    for (QQuickItem *layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *item : layer->childItems()) {
            QObject *popup = item->parent();
            if (popup && popup->inherits("QQuickToolTip") && popup->property("visible").toBool())
                QMetaObject::invokeMethod(popup, "close");
        }
    }
}
