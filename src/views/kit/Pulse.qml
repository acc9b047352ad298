import QtQuick
import Tidewick.Kit

// The busy dot: fades to a quarter and back, 0.7 s each way, for as long as it is shown;
// a steady dot with Reduce Motion.
Rectangle {
    id: pulse

    property real size: 7
    readonly property bool moving: !Look.reduceMotion && visible

    width: size
    height: size
    radius: size / 2
    color: Look.blue
    Accessible.role: Accessible.Animation
    Accessible.name: "Working"

    onMovingChanged: if (!moving) opacity = 1

    SequentialAnimation on opacity {
        running: pulse.moving
        loops: Animation.Infinite
        NumberAnimation { to: 0.25; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
    }
}
