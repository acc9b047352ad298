import QtQuick
import Tidewick.Kit

// Brings a side panel in and takes it out: in from the trailing edge with a fade and back
// out the same way on a spring that settles without overshoot, or with a short fade alone
// when motion is reduced. The panel carries `shift` as its transform, calls enter() once
// it is complete and leave() when it is replaced or closed; left() says it is gone from
// view.
QtObject {
    id: motion
    objectName: "panelMotion"

    required property Item panel
    required property Translate shift
    // How far off the panel starts and ends: its own width.
    required property real distance

    // The spring the panel moves on, and how long a move takes and along which curve.
    readonly property var spring: Spring.easing(0.3, 1.0)
    readonly property int duration: Look.reduceMotion ? 150 : spring.duration
    readonly property int easingType: Look.reduceMotion ? Easing.InOutQuad : Easing.BezierSpline
    readonly property var curve: Look.reduceMotion ? [] : spring.curve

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

    component Move: NumberAnimation {
        duration: motion.duration
        easing.type: motion.easingType
        easing.bezierCurve: motion.curve
    }

    readonly property ParallelAnimation entrance: ParallelAnimation {
        Move { target: motion.shift; property: "x"; to: 0 }
        Move { target: motion.panel; property: "opacity"; to: 1 }
    }
    readonly property ParallelAnimation exit: ParallelAnimation {
        Move { target: motion.shift; property: "x"; to: Look.reduceMotion ? 0 : motion.distance }
        Move { target: motion.panel; property: "opacity"; to: 0 }
        onFinished: motion.left()
    }
}
