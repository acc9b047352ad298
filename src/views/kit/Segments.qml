import QtQuick
import Tidewick.Kit

// A bar of 28 segments showing a share: `share` × 28 rounded up are filled in `color`.
// (An item's `left` is its anchor line, so the share goes by this name.)
Item {
    id: segments

    property real share: 0
    property color color: Look.chatgpt
    readonly property int filledCount: {
        let n = 0
        for (let i = 0; i < Kit.segmentCount; ++i)
            if (Kit.segmentFilled(i, share))
                ++n
        return n
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2.5
        Repeater {
            model: Kit.segmentCount
            Rectangle {
                required property int index
                readonly property bool filled: Kit.segmentFilled(index, segments.share)
                width: Math.max(0, (segments.width - 2.5 * (Kit.segmentCount - 1)) / Kit.segmentCount)
                height: segments.height
                radius: 1.5
                color: filled ? Qt.rgba(segments.color.r, segments.color.g, segments.color.b, 0.85)
                              : Qt.rgba(ContrastText.secondaryFill.r, ContrastText.secondaryFill.g,
                                        ContrastText.secondaryFill.b, 0.18)
            }
        }
    }
}
