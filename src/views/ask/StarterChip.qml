import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask

// A starter question: a capsule that asks it at once.
AbstractButton {
    id: chip

    implicitWidth: label.implicitWidth + 28
    implicitHeight: Math.max(32, label.implicitHeight + 12)
    hoverEnabled: true
    Accessible.name: text
    Accessible.description: "Asks this"

    background: Rectangle {
        radius: height / 2
        color: chip.hovered ? Look.hover : Look.pill
        border.width: 1
        border.color: Look.line
    }
    contentItem: Text {
        id: label
        text: chip.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: ViewPrefs.size(13.5)
        color: ContrastText.primary
    }
}
