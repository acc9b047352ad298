import QtQuick
import QtQuick.Controls

// The settings window. Holds the place of the settings panes.
ApplicationWindow {
    objectName: "settings"
    title: "Settings"
    width: 720
    height: 520
    minimumWidth: 560
    minimumHeight: 400

    Pane {
        anchors.fill: parent
        Label {
            anchors.centerIn: parent
            text: "Settings"
            opacity: 0.5
        }
    }
}
