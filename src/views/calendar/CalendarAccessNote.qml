import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Calendar

// Where the calendar cannot be shown: its folder cannot be made, read or written.
RowLayout {
    spacing: 10

    SymbolIcon {
        Layout.alignment: Qt.AlignVCenter
        symbol: "calendar.badge.exclamationmark"
        size: ViewPrefs.size(15)
        color: ContrastText.secondary
        Accessible.ignored: true
    }
    Text {
        objectName: "accessNoteText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        wrapMode: Text.Wrap
        text: "Tidewick can't see your calendar."
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12.5)
        color: ContrastText.secondary
    }
    SoftButton {
        objectName: "openSettings"
        Layout.alignment: Qt.AlignVCenter
        title: "Open Settings"
        symbol: "gearshape"
        onClicked: CalendarView.openFolder()
    }
}
