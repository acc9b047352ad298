import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The quiet capsule button: an icon (a busy dot while `busy`) and a title.
AbstractButton {
    id: button

    property string title
    property string symbol
    property bool busy: false

    text: title
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    implicitWidth: leftPadding + rightPadding + face.implicitWidth
    implicitHeight: Math.max(34, face.implicitHeight)
    opacity: enabled ? 1 : 0.45

    contentItem: Item {
        Row {
            id: face
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: button.busy ? dot.width : icon.implicitWidth
                height: icon.implicitHeight
                visible: button.busy || button.symbol !== ""
                Pulse {
                    id: dot
                    anchors.centerIn: parent
                    visible: button.busy
                    size: 7
                    color: Look.blue
                }
                SymbolIcon {
                    id: icon
                    anchors.centerIn: parent
                    visible: !button.busy
                    symbol: button.symbol
                    size: ViewPrefs.size(13)
                }
            }
            Text {
                id: caption
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13.5)
                font.weight: Font.Medium
                color: ContrastText.primary
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: Look.pill
        border.width: 1
        border.color: Look.line
    }
}
