import QtQuick
import QtQuick.Controls

// One menu of the command table: its items with their shortcuts, enabled by the
// command rules, and dividers where the table has them.
Menu {
    id: menu
    property var menuData
    // The items made by fill(); held here so they live as long as the menu.
    property var made: []
    title: menuData.title

    Component {
        id: divider
        MenuSeparator {}
    }

    Component {
        id: commandItem
        MenuItem {
            id: item
            property var command
            action: Action {
                // The window's own Shortcut objects carry the keys, so they work with the
                // menu closed; the item only shows them.
                text: item.command.title
                enabled: commands.revision >= 0 && commands.enabled(item.command.id)
                onTriggered: commands.trigger(item.command.id)
            }
            // The title and its shortcut apart, measured straight from the two labels: a
            // row layout here kept its first width when the text size changed.
            contentItem: Item {
                implicitWidth: title.implicitWidth + 24 + keys.implicitWidth
                implicitHeight: Math.max(title.implicitHeight, keys.implicitHeight)
                Label {
                    id: title
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.command.title
                    enabled: item.enabled
                }
                Label {
                    id: keys
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.command.shortcut
                    enabled: item.enabled
                    opacity: 0.65
                }
            }
        }
    }

    // The items are made as the menu first opens: the window starts without them.
    onAboutToShow: fill()
    function fill() {
        if (made.length > 0)
            return
        for (const command of menuData.items) {
            const item = command.id === "" ? divider.createObject(null)
                                           : commandItem.createObject(null, { command: command })
            made.push(item)
            menu.addItem(item)
        }
        // As wide as the widest title with its shortcut, bound so that it follows the items'
        // own sizes: they are laid out after this, and again at each change of text size.
        menu.width = Qt.binding(() => {
            let widest = 0
            for (const item of menu.made)
                widest = Math.max(widest, item.implicitWidth)
            return widest + menu.leftPadding + menu.rightPadding
        })
    }
}
