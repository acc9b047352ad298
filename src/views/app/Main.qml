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
    readonly property bool sheet: (about !== null && about.visible) || (updateResult !== null && updateResult.visible)

    // The menu bar is made with the views, after the bare window's first frame, so the
    // window maps without it.
    Component {
        id: barComponent
        MenuBar {}
    }

    // The menus come from the command table, in its order.
    Instantiator {
        active: main.menuBar !== null
        model: commands.menus
        delegate: CommandMenu {
            menuData: modelData
        }
        onObjectAdded: (index, menu) => main.menuBar.insertMenu(index, menu)
        onObjectRemoved: (index, menu) => main.menuBar.removeMenu(menu)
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
        function onWindowDrawnChanged() {
            if (tidewick.windowDrawn && !main.menuBar)
                main.menuBar = barComponent.createObject(main)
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

    // The dialogs are made when first opened, so the bare window maps without them; their
    // texts follow the text size, as the rest of the window's do.
    property Dialog about: null
    property Dialog updateResult: null
    Component {
        id: aboutDialog
        Dialog {
            anchors.centerIn: parent
            font.pixelSize: ViewPrefs.size(13)
            title: "About Tidewick"
            standardButtons: Dialog.Ok
            Label {
                text: "Tidewick " + Qt.application.version
            }
        }
    }
    Component {
        id: updateDialog
        Dialog {
            property alias text: updateText.text
            anchors.centerIn: parent
            font.pixelSize: ViewPrefs.size(13)
            title: "Software Update"
            standardButtons: Dialog.Ok
            Label {
                id: updateText
                wrapMode: Text.Wrap
                width: 420
            }
        }
    }

    Connections {
        target: tidewick
        function onAboutRequested() {
            if (!main.about)
                main.about = aboutDialog.createObject(main)
            main.about.open()
        }
    }

    Connections {
        target: updater
        function onMessage(text) {
            if (!main.updateResult)
                main.updateResult = updateDialog.createObject(main)
            main.updateResult.text = text
            main.updateResult.open()
        }
    }
}
