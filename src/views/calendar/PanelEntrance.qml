import QtQuick
import Tidewick.Kit

// Brings a side panel in as it is made: from the trailing edge with a fade, or with a fade
// alone when motion is reduced. The panel carries `shift` as its transform and calls
// run() once it is complete.
ParallelAnimation {
    id: entrance

    required property Item panel
    required property Translate shift
    // How far off the panel starts: its own width.
    required property real distance

    // Puts the panel where it starts, before it is first drawn, and sets it going.
    function run() {
        shift.x = Look.reduceMotion ? 0 : distance
        panel.opacity = 0
        start()
    }

    NumberAnimation {
        target: entrance.shift
        property: "x"
        to: 0
        duration: Look.reduceMotion ? 0 : 300
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        target: entrance.panel
        property: "opacity"
        to: 1
        duration: Look.reduceMotion ? 150 : 300
        easing.type: Look.reduceMotion ? Easing.InOutQuad : Easing.OutCubic
    }
}
