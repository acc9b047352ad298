import QtQuick
import QtQuick.Layouts
import Tidewick.Kit

// A labelled part of the event editor: the label, then its controls.
ColumnLayout {
    property string label

    Layout.fillWidth: true
    spacing: 6

    Text {
        text: parent.label
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12)
        font.weight: Font.Medium
        color: ContrastText.secondary
    }
}
