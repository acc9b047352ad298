import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The panel of the tray icon. Holds the place of the inbox summary; opens the window.
ApplicationWindow {
    objectName: "menuBarPanel"
    title: "Tidewick"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 320
    height: 160
    onActiveChanged: if (!active) hide()

    Pane {
        anchors.fill: parent
        ColumnLayout {
            anchors.fill: parent
            Label {
                text: "Tidewick"
                font.bold: true
            }
            Item { Layout.fillHeight: true }
            Button {
                text: "Open Tidewick"
                Layout.alignment: Qt.AlignRight
                onClicked: tidewick.openMain()
            }
        }
    }
}
