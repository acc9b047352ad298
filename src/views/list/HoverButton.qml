import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.List

// One plain icon button of the hover pill: its label is the tooltip and accessible name.
AbstractButton {
    id: button

    property string symbol
    property string label
    signal activated()

    implicitWidth: 28
    implicitHeight: 26
    hoverEnabled: true
    Accessible.name: label
    ToolTip.visible: hovered
    ToolTip.text: label
    ToolTip.delay: 500
    onClicked: activated()

    contentItem: SymbolIcon {
        symbol: button.symbol
        size: 12.5 * MailList.scale * 1.3
        color: ContrastText.secondary
    }
}
