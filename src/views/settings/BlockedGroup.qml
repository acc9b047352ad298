import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The blocked senders and domains: unblocked after a confirmation in place, added from
// the field when the text is an address or a domain with a dot.
SettingsGroup {
    id: group

    required property RulesPane pane
    // The entry whose unblocking awaits confirmation.
    property string confirm: ""

    function add() {
        if (pane.block(field.text))
            field.text = ""
    }

    title: "Blocked senders"
    footer: "Their new mail goes to Trash as it arrives, on every account. Block someone from their sender card or a row's right-click menu; \"@example.com\" blocks a whole domain."

    Repeater {
        model: group.pane.blocked
        SettingRow {
            id: entry
            required property string modelData
            title: modelData
            Item {
                implicitWidth: group.confirm === entry.modelData ? confirmRow.implicitWidth : unblock.implicitWidth
                implicitHeight: Math.max(confirmRow.implicitHeight, unblock.implicitHeight)
                AbstractButton {
                    id: unblock
                    objectName: "unblock " + entry.modelData
                    visible: group.confirm !== entry.modelData
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: "Unblock " + entry.modelData
                    contentItem: Text {
                        text: "Unblock"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12.5)
                        font.weight: Font.Medium
                        color: Look.ink
                    }
                    background: Item {}
                    onClicked: group.confirm = entry.modelData
                }
                Row {
                    id: confirmRow
                    visible: group.confirm === entry.modelData
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    AbstractButton {
                        anchors.verticalCenter: parent.verticalCenter
                        contentItem: Text {
                            text: "Cancel"
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(12.5)
                            font.weight: Font.Medium
                            color: ContrastText.secondary
                        }
                        background: Item {}
                        onClicked: group.confirm = ""
                    }
                    SoftButton {
                        objectName: "confirmUnblock " + entry.modelData
                        title: "Unblock"
                        symbol: "hand.raised.slash"
                        Accessible.name: "Confirm unblocking " + entry.modelData
                        onClicked: {
                            const blocked = entry.modelData
                            group.confirm = ""
                            group.pane.unblock(blocked)
                        }
                    }
                }
            }
        }
    }

    Item {
        width: group.width
        implicitHeight: addLine.implicitHeight + 24
        RowLayout {
            id: addLine
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 8
            PillField {
                id: field
                objectName: "blockField"
                Layout.fillWidth: true
                placeholder: "name@example.com or @example.com"
                onAccepted: group.add()
            }
            SoftButton {
                objectName: "block"
                title: "Block"
                symbol: "hand.raised"
                enabled: group.pane.canBlock(field.text)
                onClicked: group.add()
            }
        }
    }
}
