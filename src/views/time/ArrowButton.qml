import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The small chevron buttons of the month grid and the pill fields.
AbstractButton {
    id: arrow

    property string symbol: "chevron.left"
    property string label

    implicitWidth: 34
    implicitHeight: 32
    Accessible.name: label
    contentItem: SymbolIcon {
        symbol: arrow.symbol
        size: ViewPrefs.size(11)
        font.bold: true
        color: ContrastText.secondary
    }
    background: Item {}
}
