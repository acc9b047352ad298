import QtQuick
import Tidewick.Kit
import Tidewick.Main

// The toast's countdown: a ring that shrinks back to the top and the seconds left.
Item {
    id: ring

    property ToastLife life
    property real now: Date.now()

    width: 22
    height: 22
    Accessible.ignored: true

    readonly property real fraction: life ? life.ringFraction(now) : 0
    readonly property int number: life ? life.ringNumber(now) : 0
    onFractionChanged: arc.requestPaint()

    Timer {
        running: ring.visible
        repeat: true
        interval: Look.reduceMotion ? 1000 : 33
        triggeredOnStart: true
        onTriggered: ring.now = Date.now()
    }

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const c = Look.onInk
            ctx.lineWidth = 2.5
            ctx.strokeStyle = Qt.rgba(c.r, c.g, c.b, 0.22)
            ctx.beginPath()
            ctx.arc(11, 11, 9.75, 0, 2 * Math.PI)
            ctx.stroke()
            if (ring.fraction > 0) {
                ctx.strokeStyle = c
                ctx.lineCap = "round"
                ctx.beginPath()
                ctx.arc(11, 11, 9.75, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * ring.fraction)
                ctx.stroke()
            }
        }
    }
    Text {
        anchors.centerIn: parent
        text: ring.number
        font.pixelSize: ViewPrefs.size(10)
        font.weight: Font.DemiBold
        color: Look.onInk
    }
}
