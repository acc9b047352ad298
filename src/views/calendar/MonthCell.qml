import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar

// One day of the month view: its number, its first three events as chips and how many
// more there are. A click on the empty part starts an event at 09:00 that day.
Item {
    id: cell

    required property var cell
    clip: true

    Rectangle {
        anchors.fill: parent
        visible: !cell.cell.inMonth
        color: Look.pill
        opacity: 0.45
    }
    MouseArea {
        anchors.fill: parent
        Accessible.ignored: true
        onClicked: CalendarView.pickDay(cell.cell.day)
    }
    Column {
        x: 4
        y: 4
        width: cell.width - 8
        spacing: 2

        AbstractButton {
            id: number
            implicitWidth: Math.max(22, label.implicitWidth + 8)
            implicitHeight: 22
            padding: 0
            focusPolicy: Qt.NoFocus
            Accessible.name: cell.cell.label
            Accessible.description: "Shows this day"
            contentItem: Text {
                id: label
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: cell.cell.number
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(12.5)
                font.weight: cell.cell.today ? Font.Bold : Font.Medium
                color: cell.cell.today ? "white" : (cell.cell.inMonth ? Look.ink : ContrastText.secondary)
            }
            background: Rectangle {
                radius: height / 2
                color: cell.cell.today ? Look.red : "transparent"
            }
            onClicked: CalendarView.showDay(cell.cell.day)
        }
        Repeater {
            model: cell.cell.chips
            EventChip {
                required property var modelData
                event: modelData
                width: cell.width - 8
            }
        }
        MoreButton {
            visible: cell.cell.more > 0
            count: cell.cell.more
            day: cell.cell.day
        }
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Look.line
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Look.line
    }
}
