import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar

// One event on one line: a dot and the time for a timed event, then the title; a tint
// for an all-day event. A click shows the event's detail.
AbstractButton {
    id: chip
    objectName: "eventChip"

    required property var event
    readonly property bool selected: CalendarView.selectedKey === event.key

    implicitHeight: 18
    padding: 0
    leftPadding: 5
    rightPadding: 5
    focusPolicy: Qt.NoFocus
    Accessible.name: event.label
    Accessible.selected: selected
    ToolTip.visible: hovered && event.tooltip !== ""
    ToolTip.text: event.tooltip
    ToolTip.delay: 500
    hoverEnabled: true

    contentItem: Row {
        spacing: 5
        Rectangle {
            visible: !chip.event.allDay
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: chip.event.color
        }
        Text {
            visible: !chip.event.allDay
            anchors.verticalCenter: parent.verticalCenter
            text: chip.event.time
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(10.5)
            color: ContrastText.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, chip.availableWidth - x)
            text: chip.event.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: ViewPrefs.size(11)
            font.weight: Font.Medium
            color: ContrastText.primary
        }
    }
    background: Rectangle {
        radius: 4
        color: chip.event.allDay ? Qt.rgba(chip.event.color.r, chip.event.color.g, chip.event.color.b, chip.selected ? 0.42 : 0.22)
                                 : (chip.selected ? Look.pill : "transparent")
    }
    onClicked: CalendarView.open(event.key)
}
