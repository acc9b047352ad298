import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Calendar

// One event of a day's agenda: its calendar's colour, its time and title, and a button
// that joins its video call when it carries a meeting link.
RowLayout {
    id: agenda

    // {time, bar, title, link, joinLabel} as Agenda::map makes it.
    required property var row

    spacing: 10
    implicitHeight: Math.max(30, title.implicitHeight)

    Rectangle {
        implicitWidth: 4
        implicitHeight: 22
        radius: 2
        color: agenda.row.bar
        Accessible.ignored: true
    }
    // The desktop's sans fonts draw their digits at one width already.
    Text {
        objectName: "agendaTime"
        Layout.preferredWidth: Math.max(64, 64 * Math.min(1.4, ViewPrefs.textScale), implicitWidth)
        text: agenda.row.time
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12.5)
        color: ContrastText.secondary
    }
    Text {
        id: title
        objectName: "agendaTitle"
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        text: agenda.row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: ViewPrefs.size(13.5)
        color: ContrastText.primary
    }
    Item { implicitWidth: 6 }
    AbstractButton {
        objectName: "joinCall"
        visible: agenda.row.link !== ""
        implicitWidth: 28
        implicitHeight: 24
        ToolTip.visible: hovered
        ToolTip.text: "Join the call"
        Accessible.name: agenda.row.joinLabel
        contentItem: SymbolIcon {
            symbol: "video.fill"
            size: ViewPrefs.size(12)
        }
        background: Rectangle {
            radius: height / 2
            color: Look.pill
        }
        onClicked: CalendarRows.join(agenda.row.link)
    }
}
