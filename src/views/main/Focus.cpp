/*
 * Answers questions about keyboard focus from the live Qt windows and items, keeping no state of
 * its own. Text items are recognised by class name through inherits(), so no private Qt Quick
 * header is needed. A null window, or one that is not a QQuickWindow, has no focus item, and the
 * checks built on that answer false.
 */
#include "views/main/Focus.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace Focus {

namespace {

QQuickItem *focusItem(const QWindow *window)
{
    const auto *quick = qobject_cast<const QQuickWindow *>(window);
    return quick ? quick->activeFocusItem() : nullptr;
}

} // namespace

bool isMain(const QWindow *window)
{
    return window && window->objectName().startsWith(QLatin1String("main"));
}

QWindow *mainWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (isMain(window))
            return window;
    return nullptr;
}

bool isText(const QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

bool textFocused()
{
    if (!qGuiApp)
        return false;
    const QQuickItem *item = focusItem(QGuiApplication::focusWindow());
    // An item's visibility already takes its parents into account.
    return isText(item) && item->window() && item->isVisible();
}

bool fieldEditor(const QWindow *window)
{
    const QQuickItem *item = focusItem(window);
    return item && item->inherits("QQuickTextInput");
}

bool popupOpen(const QWindow *window)
{
    if (!window)
        return false;
    // The search covers the whole object tree below the window, so its cost grows with the scene.
    for (const QObject *object : window->findChildren<QObject *>())
        if (object->inherits("QQuickPopup") && !object->inherits("QQuickToolTip") && object->property("opened").toBool())
            return true;
    return false;
}

bool markedText(const QWindow *window)
{
    const QQuickItem *item = focusItem(window);
    return isText(item) && !item->property("preeditText").toString().isEmpty();
}

void releaseHidden()
{
    auto *window = qobject_cast<QQuickWindow *>(mainWindow());
    if (!window)
        return;
    QQuickItem *item = window->activeFocusItem();
    // isText() is false for null, so everything after it has an item.
    if (!isText(item) || (item->window() && item->isVisible()))
        return;
    // If the item still has active focus after this, the content item takes it, so keys stop going
    // to a hidden field.
    item->setFocus(false);
    if (item->hasActiveFocus())
        window->contentItem()->forceActiveFocus();
}

} // namespace Focus
