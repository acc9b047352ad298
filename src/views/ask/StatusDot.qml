import QtQuick
import Tidewick.Kit
import Tidewick.Ask

// The state of a step: a pulsing blue dot while it runs in a live answer (nothing once
// the answer is over), a green check when done, a red cross when it failed. The card's
// own label says the state.
Item {
    id: dot

    // 0 running, 1 done, 2 failed.
    property int outcome: 0
    property bool live: false

    implicitWidth: outcome === 0 ? (live ? 7 : 0) : mark.implicitWidth
    implicitHeight: outcome === 0 ? 7 : mark.implicitHeight
    Accessible.ignored: true

    Pulse {
        objectName: "statusPulse"
        anchors.centerIn: parent
        visible: dot.outcome === 0 && dot.live
        size: 7
        color: Look.blue
    }
    SymbolIcon {
        id: mark
        objectName: "statusMark"
        anchors.centerIn: parent
        visible: dot.outcome !== 0
        symbol: dot.outcome === 1 ? "checkmark" : "xmark"
        size: ViewPrefs.size(11)
        font.weight: Font.Bold
        color: dot.outcome === 1 ? Look.green : Look.red
    }
}
