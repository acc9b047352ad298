import QtQuick
import QtQuick.Controls
import Tidewick.Kit

Dialog {
    anchors.centerIn: parent
    font.pixelSize: ViewPrefs.size(13)
    title: "About Tidewick"
    standardButtons: Dialog.Ok
    Label {
        text: "Tidewick " + Qt.application.version
    }
}
