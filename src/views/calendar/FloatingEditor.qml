import QtQuick
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Calendar

// The open event draft outside the calendar: the editor in the middle of the window over
// a dimmed layer that takes every click and dismisses nothing. In the calendar the tab's
// side panel shows the draft instead.
Item {
    id: host
    objectName: "floatingEditor"

    readonly property bool shown: CalendarView.editing && Mailbox.folderName !== "calendar"

    anchors.fill: parent
    visible: opacity > 0
    // Fading out, the panel and its dimmed layer take no more clicks: the window behind is
    // the user's again as soon as the draft is closed.
    enabled: shown
    opacity: shown ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Look.reduceMotion ? 0 : 150; easing.type: Easing.InOutQuad }
    }

    Rectangle {
        objectName: "floatingDim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.12)
        Accessible.ignored: true
        // Modal: clicks, wheels and hovers stop here and do nothing.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    // A new draft gets a new editor.
    Repeater {
        model: host.shown ? [CalendarView.opened] : []
        delegate: Item {
            anchors.fill: parent

            // The panel's shadow: black at 20 %, softened over 18 px, 8 px down. Layers
            // each a little wider and fainter than the last stand in for a blur.
            Repeater {
                model: 9
                delegate: Rectangle {
                    required property int index
                    readonly property real spread: 2 * (index + 1)
                    x: editor.x - spread
                    y: editor.y + 8 - spread
                    width: editor.width + 2 * spread
                    height: editor.height + 2 * spread
                    radius: 16 + spread
                    color: Qt.rgba(0, 0, 0, 0.2 / 9)
                    Accessible.ignored: true
                }
            }

            EventEditor {
                id: editor
                floating: true
                anchors.centerIn: parent
                width: 440 * Math.min(ViewPrefs.textScale, 1.2)
                height: Math.min(680, host.height - 100)
                Accessible.role: Accessible.Dialog
            }
        }
    }
}
