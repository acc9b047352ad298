import QtQuick
import Tidewick.Kit
import Tidewick.Ask

// The progress line of a running answer: a live dot and what the assistant is doing.
Row {
    id: line

    property string text

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    StatusDot {
        anchors.verticalCenter: parent.verticalCenter
        outcome: 0
        live: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: line.text
        textFormat: Text.PlainText
        color: ContrastText.secondary
        font.pixelSize: ViewPrefs.size(13.5)
        Accessible.ignored: true
    }
}
