#pragma once

// A window for Qt Quick tests of the real view modules: makes a view from QML text (with
// the given imports) inside it, and clicks it with the pointer.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

// The item named `name` in the drawn tree under `under` (views made by loaders and
// repeaters are drawn there without being QObject children); with `visibleOnly`, hidden
// branches are skipped. Null when there is none.
inline QQuickItem *drawnItem(QQuickItem *under, const QString &name, bool visibleOnly = true)
{
    for (QQuickItem *item : under->childItems()) {
        if (visibleOnly && !item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        if (QQuickItem *found = drawnItem(item, name, visibleOnly))
            return found;
    }
    return nullptr;
}

// Every visible item named `name` in the drawn tree under `under`, in drawing order.
inline QList<QQuickItem *> drawnItems(QQuickItem *under, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *item : under->childItems()) {
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            found.append(item);
        found.append(drawnItems(item, name));
    }
    return found;
}

// Deletes the items a case put in `view`. The window's overlay, where popups and tooltips
// show, stays: the next case's popups need it, and an item that goes unregisters its
// popups from it, which wrote into freed memory once the overlay had gone first.
inline void clearItems(QQuickView *view)
{
    for (QQuickItem *item : view->contentItem()->childItems())
        if (!item->inherits("QQuickOverlay"))
            delete item;
}

struct QuickWindow {
    QQuickView *view = nullptr;
    QByteArray imports;

    // Shows the window; false when it never became exposed.
    bool open(const QByteArray &importLines, QSize size = {800, 600})
    {
        imports = importLines;
        view = new QQuickView;
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->resize(size);
        view->show();
        return QTest::qWaitForWindowExposed(view);
    }

    // The item made from `body`, in the window; null (with the errors shown) when it fails.
    QQuickItem *make(const QByteArray &body, const QVariantMap &properties = {}) const
    {
        QQmlComponent component(view->engine());
        component.setData(imports + body, QUrl(QStringLiteral("qrc:/test.qml")));
        if (!component.isReady()) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (item) {
            item->setParentItem(view->contentItem());
            item->setParent(view->contentItem());
        }
        return item;
    }

    // The visible item named `name` anywhere in the window (open popups included), or
    // under `under`; null when there is none.
    QQuickItem *shown(const QString &name, QQuickItem *under = nullptr) const
    {
        return drawnItem(under ? under : view->contentItem(), name);
    }

    // A click at `at` in the item's own coordinates, its middle by default.
    void click(QQuickItem *item, QPointF at = QPointF(-1, -1)) const
    {
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(view, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }
};
