import QtQuick
import Tidewick.Kit

// A capsule button that copies `text`: it reads "Copied" with a check mark for 1.5 s
// after each press (each press starts its own return to the title).
Item {
    id: root

    property string text
    property string title
    property bool copied: false
    readonly property alias button: button

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    function press() {
        Kit.copy(text)
        copied = true
        reset.createObject(root).start()
    }

    Component {
        id: reset
        Timer {
            interval: 1500
            onTriggered: {
                root.copied = false
                destroy()
            }
        }
    }

    SoftButton {
        id: button
        anchors.fill: parent
        title: root.copied ? "Copied" : root.title
        symbol: root.copied ? "checkmark" : "doc.on.doc"
        busy: false
        onClicked: root.press()
    }
}
