import QtQuick
import Tidewick.Kit
import Tidewick.Mailbox

// The split of the layout with the reader below the list: the list's height from the
// offered height and the stored fraction, and the height divider between them. The mail
// area places the list above `topHeight` and the reader below the divider.
Item {
    id: split

    // The stored share of the height given to the list.
    readonly property real fraction: Area.split
    // While the divider is dragged: the fraction shown, and the one the drag began at.
    property var live: null
    property var start: null
    readonly property real topHeight: Area.listHeight(height, live !== null ? live : fraction)
    readonly property alias handle: handle

    Item {
        id: handle
        objectName: "heightDivider"
        y: split.topHeight
        width: split.width
        height: 14
        activeFocusOnTab: true
        Accessible.role: Accessible.Slider
        Accessible.name: "Divider between the list and the message"
        Accessible.description: Area.splitValue
        Accessible.onIncreaseAction: Area.adjustSplit(1)
        Accessible.onDecreaseAction: Area.adjustSplit(-1)
        Keys.onUpPressed: Area.adjustSplit(-1)
        Keys.onDownPressed: Area.adjustSplit(1)

        Rectangle {
            anchors.centerIn: parent
            width: 44
            height: 4
            radius: 2
            color: handle.activeFocus ? Look.blue : Look.line
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.SizeVerCursor
            property real pressY: 0
            property bool moved: false
            onPressed: (mouse) => {
                pressY = mapToItem(split, mouse.x, mouse.y).y
                moved = false
            }
            onPositionChanged: (mouse) => {
                if (!pressed)
                    return
                // Measured against the split, not the divider, which moves with the drag.
                const dy = mapToItem(split, mouse.x, mouse.y).y - pressY
                if (!moved && Math.abs(dy) < 1)
                    return
                moved = true
                if (split.start === null)
                    split.start = split.fraction
                split.live = Area.dragSplit(split.start, dy, split.height)
            }
            onReleased: {
                if (split.live !== null)
                    Area.storeSplit(split.live)
                split.live = null
                split.start = null
            }
            onCanceled: {
                split.live = null
                split.start = null
            }
        }
    }
}
