import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// One square icon button of the format bar; `label` is its tooltip and accessible name.
AbstractButton {
    id: root

    property string symbol: ""
    property string label: ""

    implicitWidth: 28
    implicitHeight: 26
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: label
    ToolTip.visible: hovered && label.length > 0
    ToolTip.text: label
    ToolTip.delay: 600

    background: Rectangle {
        radius: 7
        color: root.hovered ? Look.hover : "transparent"
    }
    contentItem: SymbolIcon {
        symbol: root.symbol
        size: ViewPrefs.size(12.5)
        font.weight: Font.Medium
        color: ContrastText.secondary
    }
}
