import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Mailbox

// The working part of the main window: the message list with the reader beside it, below
// it, or (without a reading pane) opening over it at full width; the labels card in the
// list's place while the Labels place is open; the bulk bar in the reader's place while
// rows are picked; the sender card in a column at the right while one is open.
// The window hands in the list, the reader and the bulk bar; the area only places them.
Item {
    id: area

    property Item list
    // Above the list, when it has something to say (it sets its own height).
    property Item unsubscribe
    property Item reader
    property Item bulk

    // The width divider's drag: the width shown, and the width the drag began at.
    property var liveWidth: null
    property var startWidth: null

    readonly property string layout: Area.layout
    readonly property bool side: Area.profile !== ""
    // The address the sender card shows; kept while the card fades out.
    property string cardEmail
    readonly property string profile: Area.profile
    onProfileChanged: if (profile !== "") cardEmail = profile
    readonly property real mainWidth: width - (side ? Area.sideWidth + 16 : 0)
    // The width asked for, given up where the reader would fall below its minimum.
    readonly property real listWidth: Area.fitWidth(liveWidth !== null ? liveWidth : Area.listWidth, mainWidth)
    readonly property bool full: layout === "none" && Area.fullReader
    readonly property alias listColumn: listColumn
    readonly property alias widthDivider: widthDivider
    readonly property alias split: split

    // Layout and sender-card changes move things; a divider drag does not animate. A new
    // reading pane springs into place, or jumps there when motion is reduced.
    property bool moving: false
    property bool springing: false
    readonly property var spring: Spring.easing(0.25, 0.85)
    onLayoutChanged: if (!Look.reduceMotion) animate(true)
    onSideChanged: animate(false)
    function animate(springs) {
        springing = springs
        moving = true
        settle.restart()
    }
    Timer {
        id: settle
        interval: Math.max(400, area.spring.duration + 50)
        onTriggered: {
            area.moving = false
            area.springing = false
        }
    }
    component Motion: NumberAnimation {
        duration: area.springing ? area.spring.duration : Look.reduceMotion ? 150 : 300
        easing.type: area.springing ? Easing.BezierSpline : Look.reduceMotion ? Easing.InOutQuad : Easing.OutCubic
        easing.bezierCurve: area.springing ? area.spring.curve : []
    }

    function place(item, slot) {
        if (!item)
            return
        item.parent = slot
        item.anchors.fill = slot
    }
    onListChanged: place(list, listSlot)
    onUnsubscribeChanged: place(unsubscribe, unsubscribeSlot)
    onReaderChanged: place(reader, readerSlot)
    onBulkChanged: place(bulk, bulkSlot)
    Component.onCompleted: {
        cardEmail = profile
        place(list, listSlot)
        place(unsubscribe, unsubscribeSlot)
        place(reader, readerSlot)
        place(bulk, bulkSlot)
    }

    BelowSplit {
        id: split
        width: area.mainWidth
        height: area.height
        visible: area.layout === "below"
        z: 2
    }

    // ---- the list column ----
    Item {
        id: listColumn
        objectName: "listColumn"
        x: 0
        y: 0
        width: area.layout === "right" ? area.listWidth
             : area.layout === "below" ? area.mainWidth
             : area.mainWidth - (Area.bulk ? 380 + 16 : 0)
        height: area.layout === "below" ? split.topHeight : area.height
        opacity: area.full ? 0 : 1
        enabled: !area.full
        Accessible.ignored: area.full
        Behavior on width { enabled: area.moving; Motion {} }
        Behavior on height { enabled: area.moving; Motion {} }

        Item {
            id: unsubscribeSlot
            objectName: "unsubscribeSlot"
            width: parent.width
            height: area.unsubscribe && area.unsubscribe.visible ? area.unsubscribe.implicitHeight : 0
            visible: !Area.showLabels
        }
        Item {
            id: listSlot
            anchors.fill: parent
            anchors.topMargin: unsubscribeSlot.height > 0 ? unsubscribeSlot.height + 12 : 0
            visible: !Area.showLabels
        }
        Loader {
            objectName: "labelsCard"
            anchors.fill: parent
            active: Area.showLabels
            sourceComponent: LabelsCard {}
        }
    }

    // ---- the reader, or the bulk bar in its place ----
    Item {
        id: readerSlot
        objectName: "readerSlot"
        x: area.layout === "right" ? area.listWidth + 16 : 0
        y: area.layout === "below" ? split.topHeight + 14 : area.layout === "none" ? backBar.height + 10 : 0
        width: area.mainWidth - x
        height: area.height - y
        visible: area.layout === "none" ? area.full : !Area.bulk
        Behavior on x { enabled: area.moving; Motion {} }
        Behavior on y { enabled: area.moving; Motion {} }
        Behavior on width { enabled: area.moving; Motion {} }
    }
    Item {
        id: bulkSlot
        objectName: "bulkSlot"
        x: area.layout === "none" ? listColumn.width + 16 : readerSlot.x
        y: area.layout === "none" ? 0 : readerSlot.y
        width: area.layout === "none" ? 380 : readerSlot.width
        height: area.height - y
        visible: Area.bulk && !area.full
        opacity: visible ? 1 : 0
        Behavior on opacity { Motion {} }
    }

    // ---- the width divider: over the gap between the list and the reader ----
    Item {
        id: widthDivider
        objectName: "widthDivider"
        visible: area.layout === "right"
        x: area.listWidth
        width: 16
        height: area.height
        activeFocusOnTab: visible
        Accessible.role: Accessible.Slider
        Accessible.name: "Divider between the list and the message"
        // What is drawn, which a narrow window may hold below the stored width.
        Accessible.description: Area.widthValue(area.listWidth)
        Accessible.onIncreaseAction: Area.adjustWidth(1)
        Accessible.onDecreaseAction: Area.adjustWidth(-1)
        Keys.onLeftPressed: Area.adjustWidth(-1)
        Keys.onRightPressed: Area.adjustWidth(1)

        Rectangle {
            anchors.centerIn: parent
            width: 4
            height: 44
            radius: 2
            color: widthDivider.activeFocus ? Look.blue : Look.line
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.SizeHorCursor
            property real pressX: 0
            property bool moved: false
            // Window coordinates: the divider itself moves with the drag.
            onPressed: (mouse) => {
                pressX = mapToItem(null, mouse.x, mouse.y).x
                moved = false
            }
            onPositionChanged: (mouse) => {
                if (!pressed)
                    return
                const dx = mapToItem(null, mouse.x, mouse.y).x - pressX
                if (!moved && Math.abs(dx) < 1)
                    return
                moved = true
                // From the width drawn, which a narrow window may hold below the stored one.
                if (area.startWidth === null)
                    area.startWidth = area.listWidth
                area.liveWidth = Area.dragWidth(area.startWidth, dx)
            }
            onReleased: {
                if (area.liveWidth !== null)
                    Area.storeWidth(area.liveWidth)
                area.liveWidth = null
                area.startWidth = null
            }
            onCanceled: {
                area.liveWidth = null
                area.startWidth = null
            }
            onDoubleClicked: Area.resetWidth()
        }
    }

    // ---- without a reading pane: the bar back to the list over the full-width reader ----
    Row {
        id: backBar
        objectName: "backBar"
        visible: area.full
        width: area.mainWidth
        height: 34
        spacing: 10
        SoftButton {
            objectName: "backToList"
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            title: Area.backTitle
            symbol: "chevron.left"
            ToolTip.visible: hovered
            ToolTip.text: "Back to the list (esc)"
            ToolTip.delay: 500
            onClicked: Area.back()
        }
        Item {
            width: Math.max(0, parent.width - x - hint.width - parent.spacing)
            height: 1
        }
        Text {
            id: hint
            anchors.verticalCenter: parent.verticalCenter
            text: "esc to go back \u00b7 j / k for the next one"
            font.pixelSize: ViewPrefs.size(12)
            color: ContrastText.tertiary
            Accessible.ignored: true
        }
    }

    // ---- the sender card, at the right edge ----
    Item {
        id: sideColumn
        objectName: "senderColumn"
        x: area.side ? area.width - width : area.width
        width: Area.sideWidth
        height: area.height
        opacity: area.side ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { Motion {} }
        Behavior on x { enabled: !Look.reduceMotion; Motion {} }

        Loader {
            id: senderLoader
            anchors.fill: parent
            // Kept while it fades out, so the last card leaves with it.
            active: area.side || sideColumn.visible
            sourceComponent: Card {
                SenderCard {
                    anchors.fill: parent
                    email: area.cardEmail
                }
            }
        }
    }
}
