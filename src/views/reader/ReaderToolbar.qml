import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Model
import Tidewick.Kit
import Tidewick.Reader

// The commands on the open message, in one row; the card scrolls it sideways when the
// row is wider than the card.
Flickable {
    id: strip

    property Component labelPicker: null
    property Component snoozeMenu: null
    readonly property alias row: row

    implicitHeight: Math.max(50, row.implicitHeight)
    // The row sits 14 in from both ends; a narrow card scrolls to the end of the address.
    contentWidth: Math.max(width, row.implicitWidth + 28)
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: row.implicitWidth + 28 > width
    clip: true

    readonly property var items: Reader.toolbar.filter(item => item.id !== "account")
    readonly property var account: Reader.toolbar.find(item => item.id === "account")

    RowLayout {
        id: row
        x: 14
        width: strip.contentWidth - 28
        height: strip.height
        spacing: 4

        Repeater {
            model: strip.items
            delegate: Loader {
                id: cell
                required property var modelData
                Layout.alignment: Qt.AlignVCenter
                objectName: "tool-" + modelData.id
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
                        symbol: cell.modelData.symbol
                        help: cell.modelData.help
                        label: cell.modelData.label
                        onClicked: Reader.act(cell.modelData.id)

                        Popup {
                            id: snoozePopup
                            visible: cell.modelData.id === "snooze" && Mailbox.snoozing && strip.snoozeMenu !== null
                            y: parent.height + 4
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
        Item { Layout.fillWidth: true }
        Item {
            objectName: "tool-account"
            visible: strip.account !== undefined
            implicitWidth: account.implicitWidth
            implicitHeight: 30
            Accessible.role: Accessible.StaticText
            Accessible.name: strip.account ? strip.account.label : ""
            Row {
                id: account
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
                    anchors.verticalCenter: parent.verticalCenter
                    text: Reader.accountEmail
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
            }
        }
    }
}
