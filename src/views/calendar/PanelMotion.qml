import QtQuick
import Tidewick.Kit

// Brings a side panel in and takes it out: in from the trailing edge with a fade and back
// out the same way, or with a fade alone when motion is reduced. The panel carries `shift`
// as its transform, calls enter() once it is complete and leave() when it is replaced or
// closed; left() says it is gone from view.
QtObject {
    id: motion

    required property Item panel
    required property Translate shift
    // How far off the panel starts and ends: its own width.
    required property real distance

    signal left()

    // Puts the panel where it starts, before it is first drawn, and sets it going.
    function enter() {
        shift.x = Look.reduceMotion ? 0 : distance
        panel.opacity = 0
        entrance.start()
    }
    // From wherever it is, so a panel closed while still coming in turns back.
    function leave() {
        entrance.stop()
        exit.start()
    }

    readonly property ParallelAnimation entrance: ParallelAnimation {
        NumberAnimation {
            target: motion.shift
            property: "x"
            to: 0
            duration: Look.reduceMotion ? 0 : 300
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: motion.panel
            property: "opacity"
            to: 1
            duration: Look.reduceMotion ? 150 : 300
            easing.type: Look.reduceMotion ? Easing.InOutQuad : Easing.OutCubic
        }
    }
    readonly property ParallelAnimation exit: ParallelAnimation {
        NumberAnimation {
            target: motion.shift
            property: "x"
            to: Look.reduceMotion ? 0 : motion.distance
            duration: Look.reduceMotion ? 0 : 300
            easing.type: Easing.InCubic
        }
        NumberAnimation {
            target: motion.panel
            property: "opacity"
            to: 0
            duration: Look.reduceMotion ? 150 : 300
            easing.type: Look.reduceMotion ? Easing.InOutQuad : Easing.InCubic
        }
        onFinished: motion.left()
    }
}
