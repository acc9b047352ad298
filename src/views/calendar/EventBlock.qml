import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar

// One timed event in a day column: a card with its calendar's colour as a bar at the
// leading edge, the title and, with room, the start time and place. A click shows the
// event's detail.
AbstractButton {
    id: block
    objectName: "eventBlock"

    required property var event
    property bool compact: event.compact
    readonly property bool selected: CalendarView.selectedKey === event.key

    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: event.label
    Accessible.selected: selected
    ToolTip.visible: hovered && event.tooltip !== ""
    ToolTip.text: event.tooltip
    ToolTip.delay: 500

    background: Rectangle {
        radius: 6
        color: Look.card
        clip: true
        Rectangle {
            x: 2
            y: 3
            width: 3
            height: Math.max(0, parent.height - 6)
            radius: 1.5
            color: block.event.color
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "transparent"
            border.width: block.selected ? 1.5 : 1
            border.color: block.selected ? block.event.color : Look.line
        }
    }
    contentItem: Item {
        clip: true
        Column {
            x: 8
            y: 3
            width: block.width - 12
            spacing: 1
            Text {
                id: title
                objectName: "eventTitle"
                // Two lines broken between words; a word wider than the block would break
                // inside itself, so then one line that ends in an ellipsis.
                readonly property bool wraps: !block.compact && Kit.wordsFit(text, font, width)
                width: parent.width
                text: block.event.title
                textFormat: Text.PlainText
                wrapMode: wraps ? Text.WordWrap : Text.NoWrap
                elide: Text.ElideRight
                maximumLineCount: wraps ? 2 : 1
                font.pixelSize: ViewPrefs.size(12)
                font.weight: Font.DemiBold
                color: ContrastText.primary
            }
            Text {
                visible: !block.compact
                width: parent.width
                text: block.event.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: ViewPrefs.size(11)
                color: ContrastText.secondary
            }
        }
    }
    onClicked: CalendarView.open(event.key)
}
