import QtQuick
import Tidewick.Kit

// A job at work: the busy dot and what it is doing.
Row {
    property string text

    spacing: 8

    Pulse {
        anchors.verticalCenter: parent.verticalCenter
        size: 7
        color: Look.blue
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.text
        textFormat: Text.PlainText
        color: ContrastText.secondary
        font.pixelSize: ViewPrefs.size(13)
    }
}
