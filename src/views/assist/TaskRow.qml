import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Calendar

// One task found in a message, with its due date and the pills that file it in Reminders
// or put it into the calendar.
RowLayout {
    id: row

    // {title, due, dated, remindLabel, calendarLabel} as AssistCardState gives it.
    required property var task

    signal remind()
    signal addEvent()

    spacing: 10

    SymbolIcon {
        Layout.alignment: Qt.AlignVCenter
        symbol: "circle"
        size: ViewPrefs.size(12)
        color: ContrastText.secondary
        Accessible.ignored: true
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 1
        Text {
            objectName: "taskTitle"
            Layout.fillWidth: true
            text: row.task.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ContrastText.primary
            font.pixelSize: ViewPrefs.size(13.5)
        }
        Text {
            objectName: "taskDue"
            Layout.fillWidth: true
            visible: row.task.dated
            text: row.task.due
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(12)
        }
    }
    Item { implicitWidth: 8 }
    ChoicePill {
        objectName: "remindPill"
        Layout.alignment: Qt.AlignVCenter
        title: "Reminders"
        symbol: "checklist"
        Accessible.name: row.task.remindLabel
        onClicked: row.remind()
    }
    ChoicePill {
        objectName: "calendarPill"
        Layout.alignment: Qt.AlignVCenter
        visible: row.task.dated
        title: "Calendar"
        symbol: "calendar.badge.plus"
        Accessible.name: row.task.calendarLabel
        onClicked: row.addEvent()
    }
}
