import QtQuick
import QtQuick.Controls

// The main window's content. Holds the place of the rail, header, list and reader.
Pane {
    Label {
        anchors.centerIn: parent
        text: tidewick.demo ? "Tidewick — demo mailbox" : "Tidewick"
        opacity: 0.5
    }
}
