import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List as List

// One person of the event detail: the avatar, the name and their answer.
RowLayout {
    id: row

    // {name, email, status}
    property var person: ({})

    Layout.fillWidth: true
    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: (person.name || "") + ", " + (person.status || "")

    List.Avatar {
        name: row.person.name || ""
        email: row.person.email || ""
        size: 24
    }
    Text {
        Layout.fillWidth: true
        Layout.minimumWidth: 6
        text: row.person.name || ""
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: ViewPrefs.size(13)
        color: ContrastText.primary
    }
    Text {
        text: row.person.status || ""
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(11.5)
        font.weight: Font.Medium
        color: row.person.status === "Accepted" ? Look.green
             : row.person.status === "Declined" ? Look.red
             : row.person.status === "Maybe" ? "#ff9500" : ContrastText.secondary
    }
}
