import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar

// The heading of one day column: the weekday and the day number, today in red. A click
// shows that day in the day view.
AbstractButton {
    id: head

    required property var day
    // Read so that the heading follows midnight and the shown days.
    readonly property var info: CalendarView.dayHead(day)

    padding: 0
    focusPolicy: Qt.NoFocus
    Accessible.name: info.label
    Accessible.description: "Shows this day"

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 3
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: head.info.weekday
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(10.5)
                font.weight: Font.DemiBold
                color: head.info.today ? Look.red : ContrastText.secondary
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 30
                height: 30
                radius: 15
                color: head.info.today ? Look.red : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: head.info.number
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(16)
                    font.weight: head.info.today ? Font.DemiBold : Font.Normal
                    color: head.info.today ? "white" : Look.ink
                }
            }
        }
    }
    background: Item {}
    onClicked: CalendarView.showDay(day)
}
