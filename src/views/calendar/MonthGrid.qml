import QtQuick
import Tidewick.Kit
import Tidewick.Calendar

// The month view: the weekday names over the weeks of the shown month, seven cells a row.
Item {
    id: month
    objectName: "monthGrid"

    // The arguments are what the binding follows: a call alone is not.
    readonly property var model: CalendarView.month(CalendarView.revision, CalendarView.hidden, CalendarView.anchor)
    readonly property int weeks: Math.max(1, model.weeks || 1)

    Column {
        anchors.fill: parent

        Row {
            height: 34
            Accessible.ignored: true
            Repeater {
                model: month.model.weekdays
                Text {
                    required property string modelData
                    width: month.width / 7
                    height: 34
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(10.5)
                    font.weight: Font.DemiBold
                    color: ContrastText.secondary
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Look.line
        }
        Grid {
            id: cells
            columns: 7
            width: parent.width
            height: parent.height - 35
            Repeater {
                model: month.model.cells
                MonthCell {
                    required property var modelData
                    cell: modelData
                    width: cells.width / 7
                    height: cells.height / month.weeks
                }
            }
        }
    }
}
