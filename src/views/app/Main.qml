import QtQuick
import Tidewick.Kit

LookWindow {
    id: main
    objectName: "main"
    title: "Tidewick"
    width: 1380
    height: 860
    minimumWidth: 1080
    minimumHeight: 680
    visible: true
    // A dialog over the window: Escape is its own then.
    readonly property bool sheet: (about !== null && about.visible) || (updateResult !== null && updateResult.visible)

    // Every command's keys, active whenever the window is.
    Component {
        id: commandShortcut
        Shortcut {
            property string command
            enabled: commands.revision >= 0 && commands.enabled(command)
            onActivated: commands.trigger(command)
        }
    }
    property var shortcuts: []
    function makeShortcuts() {
        if (shortcuts.length > 0 || !tidewick.windowDrawn)
            return
        for (const menu of commands.menus)
            for (const item of menu.items)
                if (item.shortcut !== "")
                    shortcuts.push(commandShortcut.createObject(main.contentItem, { command: item.id, sequence: item.shortcut }))
    }
    // The menu bar is made with the views, after the bare window's first frame.
    Connections {
        target: tidewick
        function onWindowDrawnChanged() {
            if (tidewick.windowDrawn && !main.menuBar)
                main.menuBar = Qt.createComponent("MainMenuBar.qml").createObject(main)
            main.makeShortcuts()
        }
    }

    // The views, once the bare window is on screen. Named by its file rather than its
    // type, so not even their types load before the window maps.
    Loader {
        objectName: "rootLoader"
        anchors.fill: parent
        active: tidewick.windowDrawn
        source: "RootView.qml"
    }

    // The dialogs are made when first opened, and named by their files, as the menu bar is:
    // the bare window maps without compiling them or the stock controls they use.
    property QtObject about: null
    property QtObject updateResult: null

    Connections {
        target: tidewick
        function onAboutRequested() {
            if (!main.about)
                main.about = Qt.createComponent("AboutDialog.qml").createObject(main)
            main.about.open()
        }
    }

    Connections {
        target: updater
        function onMessage(text) {
            if (!main.updateResult)
                main.updateResult = Qt.createComponent("UpdateDialog.qml").createObject(main)
            main.updateResult.text = text
            main.updateResult.open()
        }
    }
}
