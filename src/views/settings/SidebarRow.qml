import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// One row of the settings sidebar: an icon square and the pane's title.
AbstractButton {
    id: row

    property string rowId
    property string title
    property string symbol
    property bool selected: false

    objectName: "sidebar-" + rowId
    implicitHeight: 38
    padding: 0
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.selected: selected
    Keys.onReturnPressed: clicked()
    Keys.onSpacePressed: clicked()

    background: Rectangle {
        radius: 10
        color: row.selected ? Look.card : "transparent"
        border.width: row.selected ? 1 : 0
        border.color: Look.line
    }
    contentItem: Row {
        leftPadding: 8
        rightPadding: 8
        spacing: 10
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            radius: 7
            color: row.selected ? Look.ink : Look.pill
            SymbolIcon {
                anchors.centerIn: parent
                symbol: row.symbol
                size: ViewPrefs.size(12)
                font.weight: Font.DemiBold
                color: row.selected ? Look.onInk : Look.ink
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(13.5)
            font.weight: row.selected ? Font.DemiBold : Font.Medium
            color: row.selected ? Look.ink : ContrastText.secondary
        }
    }
}
