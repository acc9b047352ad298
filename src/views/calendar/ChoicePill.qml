import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The capsule toggle: a symbol and a title, filled with ink while `on`. It keeps no
// state; whoever builds it decides `on` and what a click does.
AbstractButton {
    id: pill

    property string title
    property string symbol
    property bool on: false

    text: title
    leftPadding: 13
    rightPadding: 13
    topPadding: 0
    bottomPadding: 0
    implicitWidth: leftPadding + rightPadding + face.implicitWidth
    implicitHeight: Math.max(30, face.implicitHeight + 8)
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.selectable: true
    Accessible.selected: on

    contentItem: Item {
        Row {
            id: face
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: pill.symbol
                size: ViewPrefs.size(12)
                color: pill.on ? Look.onInk : Look.ink
                visible: pill.symbol !== ""
            }
            Text {
                objectName: "pillTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.Medium
                color: pill.on ? Look.onInk : Look.ink
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: pill.on ? Look.ink : Look.pill
        border.width: pill.on ? 0 : 1
        border.color: Look.line
    }
}
