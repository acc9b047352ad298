import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Reader

// Asks before unsubscribing from the open message's list.
Rectangle {
    id: banner
    color: Look.pill
    implicitHeight: row.implicitHeight + 16

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - cancel.width - confirm.width - 2 * row.spacing
            text: Reader.unsubscribeQuestion
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ContrastText.primary
            font.pixelSize: ViewPrefs.size(13)
            font.weight: Font.Medium
        }
        Button {
            id: cancel
            objectName: "unsubscribeCancel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancel"
            font.pixelSize: ViewPrefs.size(12.5)
            onClicked: Reader.confirmUnsubscribe = false
        }
        Button {
            id: confirm
            objectName: "unsubscribeConfirm"
            anchors.verticalCenter: parent.verticalCenter
            text: "Unsubscribe"
            font.pixelSize: ViewPrefs.size(12.5)
            highlighted: true
            palette.button: Look.ink
            palette.buttonText: Look.onInk
            onClicked: Reader.unsubscribe()
        }
    }
}
