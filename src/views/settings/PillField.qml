import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The capsule text field of the account forms; `secure` hides what is typed. It stretches
// across what it is offered unless given a width.
TextField {
    id: field

    property string placeholder
    property bool secure: false

    placeholderText: placeholder
    echoMode: secure ? TextInput.Password : TextInput.Normal
    font.pixelSize: ViewPrefs.size(13)
    color: ContrastText.primary
    placeholderTextColor: ContrastText.tertiary
    selectByMouse: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    implicitWidth: 200
    implicitHeight: 30
    height: 30

    background: Rectangle {
        radius: height / 2
        color: Look.pill
        border.width: 1
        border.color: Look.line
    }
}
