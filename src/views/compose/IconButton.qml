import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// A plain symbol button of the composer with its tooltip and spoken name.
AbstractButton {
    id: button

    property string symbol
    property string help
    property real symbolSize: 14
    property bool round: false

    implicitWidth: 34
    implicitHeight: 34
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: button.round ? Look.pill : (button.hovered ? Look.hover : "transparent")
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: button.symbol
            size: ViewPrefs.size(button.symbolSize)
            color: ContrastText.secondary
        }
    }
}
