import QtQuick
import Tidewick.Kit
import Tidewick.Settings as Settings

// The keyboard-shortcut sheet: a 560 x 560 card holding the shortcut list.
Item {
    width: 560
    height: 560
    Accessible.role: Accessible.Dialog

    MouseArea {
        // Clicks on the sheet stay on the sheet.
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.2)
        opacity: 0.5
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Look.card
        border.width: 1
        border.color: Look.line
        clip: true
        // The same list as the Shortcuts pane of the settings.
        Settings.ShortcutsTab {
            objectName: "shortcutsTab"
            anchors.fill: parent
        }
    }
}
