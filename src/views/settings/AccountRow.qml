import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// One signed-in account: its colour, address, pill name and status, and its buttons.
Item {
    id: item

    property var row: ({})
    property AccountsPane pane
    property bool last: false
    readonly property bool confirming: pane && pane.confirmRemove === row.email

    implicitHeight: line.implicitHeight + 24 + (last ? 0 : 1)

    RowLayout {
        id: line
        x: 16
        y: 12
        width: item.width - 32
        spacing: 10

        Rectangle {
            width: 9
            height: 9
            radius: 4.5
            color: Look.tint(item.row.tint)
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 8
                Text {
                    text: item.row.email
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(13.5)
                    font.weight: Font.Medium
                    color: ContrastText.primary
                }
                PillField {
                    objectName: "pillName"
                    Layout.preferredWidth: 140
                    placeholder: "Pill name"
                    text: item.row.name
                    Accessible.name: "Pill name for " + item.row.email
                    ToolTip.visible: hovered
                    ToolTip.text: "What its pill says at the top right (empty: " + item.row.domain + ")"
                    onTextEdited: item.pane.rename(item.row.email, text)
                }
            }
            Text {
                objectName: "status"
                Layout.fillWidth: true
                text: item.confirming ? item.row.question : item.row.status
                visible: text !== ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: item.confirming ? 100 : 2
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(11)
                color: item.confirming || item.row.failed ? Look.red : ContrastText.secondary
            }
        }
        Text {
            visible: item.row.hint !== ""
            text: item.row.hint
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(11)
            color: ContrastText.tertiary
        }
        SoftButton {
            visible: item.row.failed
            title: "Sign In Again"
            symbol: "arrow.clockwise"
            enabled: !item.row.gmail || (!item.pane.busy && item.pane.hasClient)
            onClicked: item.pane.signInAgain(item.row.email)
        }
        Button {
            objectName: "remove"
            visible: !item.confirming
            flat: true
            text: "Remove"
            enabled: !item.pane.demo
            font.pixelSize: ViewPrefs.size(12.5)
            font.weight: Font.Medium
            palette.buttonText: Look.red
            // Off (the demo's accounts) it looks off.
            opacity: enabled ? 0.85 : 0.35
            onClicked: item.pane.askRemove(item.row.email)
        }
        Button {
            objectName: "cancelRemove"
            visible: item.confirming
            flat: true
            text: "Cancel"
            font.pixelSize: ViewPrefs.size(12.5)
            font.weight: Font.Medium
            onClicked: item.pane.cancelRemove()
        }
        AbstractButton {
            objectName: "confirmRemove"
            visible: item.confirming
            implicitHeight: 26
            implicitWidth: label.implicitWidth + 24
            Accessible.name: "Confirm removing " + item.row.email
            onClicked: item.pane.remove(item.row.email)
            background: Rectangle { radius: 13; color: Look.red }
            contentItem: Text {
                id: label
                text: "Remove"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: ViewPrefs.size(12.5)
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }
    // Escape cancels a pending removal.
    Shortcut {
        enabled: item.confirming
        sequence: "Escape"
        onActivated: item.pane.cancelRemove()
    }
    Rectangle {
        visible: !item.last
        x: 0
        width: item.width
        height: 1
        anchors.bottom: parent.bottom
        color: Look.line
    }
}
