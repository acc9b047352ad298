import QtQuick
import Tidewick.Main

// A modal panel's layer: the window dimmed to 12 % black, closing the panel when clicked;
// fades in and out.
Item {
    id: layer

    property bool shown: false
    default property alias content: holder.data
    signal dismissed()

    anchors.fill: parent
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.12)
        Accessible.ignored: true
        MouseArea {
            anchors.fill: parent
            onClicked: layer.dismissed()
        }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
