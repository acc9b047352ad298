import QtQuick
import Tidewick.Kit
import Tidewick.Calendar

// Where the calendar cannot be shown: its folder cannot be read or written.
Column {
    spacing: 14

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "calendar.badge.exclamationmark"
        size: 30
        color: ContrastText.secondary
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Tidewick can't see your calendar. Check that its folder can be read and written."
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(13)
        color: ContrastText.secondary
    }
    SoftButton {
        anchors.horizontalCenter: parent.horizontalCenter
        title: "Open Folder"
        symbol: "folder"
        onClicked: CalendarView.openFolder()
    }
}
