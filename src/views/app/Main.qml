import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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
    readonly property bool sheet: about.visible || updateResult.visible

    menuBar: MenuBar {
        id: bar
    }

    // The menus come from the command table, in its order.
    Instantiator {
        active: tidewick.windowDrawn
        model: commands.menus
        delegate: CommandMenu {
            menuData: modelData
        }
        onObjectAdded: (index, menu) => bar.insertMenu(index, menu)
        onObjectRemoved: (index, menu) => bar.removeMenu(menu)
    }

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
    Connections {
        target: tidewick
        function onWindowDrawnChanged() { main.makeShortcuts() }
    }

    // The views, once the bare window is on screen. Named by its file rather than its
    // type, so not even their types load before the window maps.
    Loader {
        objectName: "rootLoader"
        anchors.fill: parent
        active: tidewick.windowDrawn
        source: "RootView.qml"
    }

    Dialog {
        id: about
        anchors.centerIn: parent
        title: "About Tidewick"
        standardButtons: Dialog.Ok
        Label {
            text: "Tidewick " + Qt.application.version
        }
    }

    Dialog {
        id: updateResult
        property alias text: updateText.text
        anchors.centerIn: parent
        title: "Software Update"
        standardButtons: Dialog.Ok
        Label {
            id: updateText
            wrapMode: Text.Wrap
            width: 420
        }
    }

    Connections {
        target: tidewick
        function onAboutRequested() { about.open() }
    }

    Connections {
        target: updater
        function onMessage(text) {
            updateResult.text = text
            updateResult.open()
        }
    }
}
