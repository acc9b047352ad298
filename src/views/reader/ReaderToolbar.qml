import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Model
import Tidewick.Kit
import Tidewick.Reader

// The commands on the open message, in one row. When the card is too narrow for all of
// them, the trailing ones move to a menu behind a more button, so every button left in
// the row lies whole inside the card; the account's address keeps its width while a
// button can still give way.
Item {
    id: strip

    property Component labelPicker: null
    property Component snoozeMenu: null
    readonly property alias row: row
    readonly property alias more: more
    readonly property alias overflowMenu: overflowMenu

    implicitHeight: Math.max(50, row.implicitHeight)
    clip: true

    readonly property var items: Reader.toolbar.filter(item => item.id !== "account")
    readonly property var account: Reader.toolbar.find(item => item.id === "account")
    // Each cell's own width, whether it shows or not.
    readonly property var widths: {
        const all = []
        for (let i = 0; i < cells.count; ++i) {
            const cell = cells.itemAt(i)
            all.push(cell ? cell.implicitWidth : 0)
        }
        return all
    }
    readonly property real accountWidth: account !== undefined ? 7 + 6 + accountText.implicitWidth : 0
    // The row sits 14 in from both ends.
    readonly property var fit: Kit.overflow(widths, accountWidth, width - 28, more.implicitWidth, row.spacing)
    readonly property var hidden: items.slice(fit.shown)

    // The cell of item `id`; null when the toolbar has none.
    function cell(id) {
        for (let i = 0; i < cells.count; ++i) {
            const found = cells.itemAt(i)
            if (found && found.modelData.id === id)
                return found
        }
        return null
    }
    // An item chosen in the more menu does what its button does.
    function trigger(id) {
        if (id === "snooze") {
            Mailbox.snoozing = true
        } else if (id === "move" || id === "label") {
            const holder = cell(id)
            if (holder && holder.item && holder.item.item)
                holder.item.item.toggle()
        } else {
            Reader.act(id)
        }
    }

    RowLayout {
        id: row
        x: 14
        width: strip.width - 28
        height: strip.height
        spacing: 4

        // The buttons sit in a Row of their own, not in the layout: the model changes
        // with the message, and a delegate the Repeater drops while the reader's width is
        // animating could still be sized by the layout after it was freed (a crash).
        Row {
            id: cellRow
            objectName: "toolCells"
            Layout.alignment: Qt.AlignVCenter
            visible: strip.fit.shown > 0
            spacing: row.spacing

            Repeater {
                id: cells
                model: strip.items
                delegate: Loader {
                    id: cell
                    required property var modelData
                    required property int index
                    y: (cellRow.height - height) / 2
                    objectName: "tool-" + modelData.id
                    visible: index < strip.fit.shown
                    sourceComponent: {
                        switch (modelData.id) {
                        case "notSpam": return softItem
                        case "unsubscribe": return textItem
                        case "move":
                        case "label": return pickerItem
                        default: return toolItem
                        }
                    }
                    Component {
                        id: toolItem
                        ToolButton {
                            id: tool
                            symbol: cell.modelData.symbol
                            help: cell.modelData.help
                            label: cell.modelData.label
                            onClicked: Reader.act(cell.modelData.id)

                            Popup {
                                id: snoozePopup
                                // Under the more button while Snooze waits in its menu.
                                parent: cell.visible ? tool : more
                                visible: cell.modelData.id === "snooze" && Mailbox.snoozing && strip.snoozeMenu !== null
                                y: parent.height + 4
                                // Near the window's edge it moves inside, rather than narrowed to fit.
                                margins: 8
                                padding: 8
                                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                onClosed: Mailbox.snoozing = false
                                contentItem: Loader {
                                    active: snoozePopup.visible
                                    sourceComponent: strip.snoozeMenu
                                }
                            }
                        }
                    }
                    Component {
                        id: pickerItem
                        Loader {
                            sourceComponent: strip.labelPicker
                            onLoaded: {
                                item.labelAs = cell.modelData.id === "label"
                                item.compact = true
                                item.account = Reader.accountEmail
                                item.messageId = Reader.currentId
                                // Under the more button while the picker waits in its menu.
                                if (item.popup)
                                    item.popup.parent = Qt.binding(() => cell.visible ? item : more)
                            }
                        }
                    }
                    Component {
                        id: softItem
                        Item {
                            implicitWidth: soft.implicitWidth + 6
                            implicitHeight: soft.implicitHeight
                            SoftButton {
                                id: soft
                                x: 6
                                title: "Not spam"
                                symbol: "checkmark.shield"
                                onClicked: Reader.act("notSpam")
                            }
                        }
                    }
                    Component {
                        id: textItem
                        Item {
                            implicitWidth: unsubscribe.implicitWidth + 6
                            implicitHeight: 30
                            Button {
                                id: unsubscribe
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                flat: true
                                text: "Unsubscribe"
                                font.pixelSize: ViewPrefs.size(12.5)
                                onClicked: Reader.act("unsubscribe")
                            }
                        }
                    }
                }
            }
        }
        ToolButton {
            id: more
            objectName: "tool-more"
            Layout.alignment: Qt.AlignVCenter
            visible: strip.fit.more
            symbol: "ellipsis.circle"
            help: "More actions"
            label: "More actions"
            onClicked: overflowMenu.opened ? overflowMenu.close() : overflowMenu.popup(more, 0, more.height + 4)
        }
        Item { Layout.fillWidth: true }
        Item {
            objectName: "tool-account"
            visible: strip.account !== undefined
            Layout.preferredWidth: strip.fit.trailing
            implicitHeight: 30
            Accessible.role: Accessible.StaticText
            Accessible.name: strip.account ? strip.account.label : ""
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Look.tint(Reader.accountTint)
                }
                Text {
                    id: accountText
                    anchors.verticalCenter: parent.verticalCenter
                    // Cut only when no button is left to give way.
                    width: Math.max(0, strip.fit.trailing - 7 - 6)
                    text: Reader.accountEmail
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
            }
        }
    }

    // The items that did not fit, in their order.
    Menu {
        id: overflowMenu
        objectName: "toolbarMore"
        Instantiator {
            model: strip.hidden
            delegate: MenuItem {
                required property var modelData
                objectName: "more-" + modelData.id
                text: modelData.label
                onTriggered: strip.trigger(modelData.id)
            }
            onObjectAdded: (index, item) => overflowMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => overflowMenu.removeItem(item)
        }
    }
}
