import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The event editor's one-line field in a capsule, its border inked while it has the keys.
TextField {
    id: field

    font.pixelSize: ViewPrefs.size(13)
    color: ContrastText.primary
    placeholderTextColor: ContrastText.tertiary
    selectByMouse: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 30
    verticalAlignment: TextInput.AlignVCenter
    background: Rectangle {
        radius: height / 2
        color: Look.pill
        border.width: 1
        border.color: field.activeFocus ? Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.35) : Look.line
    }
}
