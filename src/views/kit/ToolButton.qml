import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The toolbar's icon button: `help` is its tooltip, `label` its accessible name and, when
// the user asks for button labels, the title beside the icon. The whole frame takes clicks.
AbstractButton {
    id: button

    property string symbol
    property string help
    property string label
    property bool showsLabel: ViewPrefs.buttonLabels

    padding: 0
    hoverEnabled: true
    implicitWidth: showsLabel ? labelled.implicitWidth + 14 : 34
    implicitHeight: 30

    Accessible.name: label
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    contentItem: Item {
        Row {
            id: labelled
            anchors.centerIn: parent
            visible: button.showsLabel
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: ViewPrefs.size(12.5)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: ViewPrefs.size(12.5)
                color: ContrastText.primary
            }
        }
        SymbolIcon {
            anchors.centerIn: parent
            visible: !button.showsLabel
            symbol: button.symbol
            size: ViewPrefs.size(14)
        }
    }

    background: Rectangle {
        radius: 6
        color: button.hovered ? Look.hover : "transparent"
    }
}
