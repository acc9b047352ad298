#pragma once

// The main window's content (RootView of Tidewick.App) in a window of the test's own, for
// the tests that meet the views as the program shows them. Link the view modules' plugins
// named below.

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ComposePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MailboxPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_CalendarPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_AskPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_AssistPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_AppPlugin)

// Shows the window, 1380 × 860 and titled "Tidewick" as the program's, with `tidewick` as
// the views' call-out object; null when it did not load or never became exposed.
inline QQuickWindow *openRootWindow(QQmlApplicationEngine &engine, QObject *tidewick)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("tidewick"), tidewick);
    engine.loadData("import QtQuick\nimport Tidewick.App\n"
                    "Window { width: 1380; height: 860; visible: true; title: \"Tidewick\"\n"
                    "         RootView { anchors.fill: parent } }");
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// The settings window as the program makes it, owned by `owner` (kept and shown again,
// as the program keeps it); null, its errors printed, when it did not load.
inline QQuickWindow *makeSettingsWindow(QQmlApplicationEngine &engine, QObject *owner)
{
    engine.rootContext()->setContextProperty(QStringLiteral("updater"), nullptr);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tidewick/App/SettingsWindow.qml")));
    auto *made = qobject_cast<QQuickWindow *>(component.create(engine.rootContext()));
    if (!made) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    made->QObject::setParent(owner);
    return made;
}

// True once the item and all it sits in are drawn fully opaque: a panel fading or sliding
// in has arrived, so a click where the item is drawn lands on it.
inline bool arrived(const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item->opacity() < 1.0)
            return false;
    return true;
}
