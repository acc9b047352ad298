import QtQuick
import Tidewick.Kit
import Tidewick.Calendar

// The header's title while the calendar is shown: the day, the week or the month.
Text {
    objectName: "calendarTitleText"
    text: CalendarView.title
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.pixelSize: ViewPrefs.size(22)
    color: ContrastText.primary
}
