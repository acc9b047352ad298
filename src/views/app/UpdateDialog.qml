import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// What a check for updates found, when the user asked for it.
Dialog {
    property alias text: updateText.text
    anchors.centerIn: parent
    font.pixelSize: ViewPrefs.size(13)
    title: "Software Update"
    standardButtons: Dialog.Ok
    // A set width: read from the wrapping label, it would depend on itself.
    contentWidth: 420
    Label {
        id: updateText
        width: parent.width
        wrapMode: Text.Wrap
    }
}
