import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The prominent capsule button, drawn in ink.
AbstractButton {
    id: button

    property string title
    property string symbol

    text: title
    leftPadding: 18
    rightPadding: 18
    topPadding: 0
    bottomPadding: 0
    implicitWidth: leftPadding + rightPadding + face.implicitWidth
    implicitHeight: Math.max(34, face.implicitHeight)

    contentItem: Item {
        Row {
            id: face
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.symbol !== ""
                symbol: button.symbol
                size: ViewPrefs.size(13.5)
                color: Look.onInk
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13.5)
                font.weight: Font.DemiBold
                color: Look.onInk
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: Look.ink
    }
}
