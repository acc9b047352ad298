import QtQuick
import QtQuick.Controls
import QtQml.Models
import Tidewick.Kit
import Tidewick.Calendar

// The day and week views: a heading per day, the all-day row, and the hours scrolling
// under them with the timed events as blocks, the current time as a red line, and
// drag-to-create in 15-minute steps.
Item {
    id: grid
    objectName: "timeGrid"

    required property var days
    property real hour: 48
    property real gutter: 58
    // The range being dragged out: {day, from, to}; null while no drag is under way.
    property var drag: null
    property date now: new Date()

    // The arguments are what the binding follows: a call alone is not.
    readonly property var model: days.length > 0
        ? CalendarView.grid(days, hour, CalendarView.revision, CalendarView.hidden)
        : ({ allDay: false, days: [] })
    // The columns stay while the days do: a new revision changes their events in place
    // instead of making every column and block again.
    function shownDay(index) {
        return model.days[index] ?? ({ day: days[index], today: false, chips: [], more: 0, blocks: [] })
    }
    readonly property real columnWidth: Math.max(0, (width - gutter - 12) / Math.max(1, days.length))

    function toSeven() {
        // The 07:00 line sits where midnight's does at the top, so its label shows whole.
        hours.contentY = Math.max(0, Math.min(7 * hour, hours.contentHeight - hours.height))
    }
    Component.onCompleted: Qt.callLater(toSeven)
    Connections {
        target: CalendarView
        function onModeChanged() { Qt.callLater(grid.toSeven) }
    }
    Timer {
        // The now line moves at the start of every minute.
        running: true
        repeat: true
        interval: 60000 - (grid.now.getSeconds() * 1000 + grid.now.getMilliseconds())
        onTriggered: grid.now = new Date()
    }

    Column {
        anchors.fill: parent

        Row {
            height: 58
            Item { width: grid.gutter; height: 1 }
            Repeater {
                model: grid.days
                DayHead {
                    required property var modelData
                    day: modelData
                    width: grid.columnWidth
                    height: 58
                }
            }
        }

        Rectangle {
            visible: grid.model.allDay === true
            width: parent.width
            height: 1
            color: Look.line
        }
        // The all-day row: each day's chips placed by position (a positioner would skip the
        // empty days).
        Item {
            objectName: "allDayRow"
            visible: grid.model.allDay === true
            width: parent.width
            height: visible ? allDayHeight + 10 : 0
            readonly property real allDayHeight: {
                let most = 0
                for (const d of grid.model.days)
                    most = Math.max(most, Math.min(d.chips.length + (d.more > 0 ? 1 : 0), 4))
                return Math.max(18, most * 20 - 2)
            }
            Text {
                y: 5
                width: grid.gutter - 8
                topPadding: 3
                horizontalAlignment: Text.AlignRight
                text: "all-day"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(10.5)
                // At the largest text the word is wider than its box and ran over the card's
                // edge: it gives up the last points instead.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                color: ContrastText.secondary
            }
            Repeater {
                model: grid.days
                Column {
                    id: allDay
                    required property int index
                    readonly property var shown: grid.shownDay(index)
                    x: grid.gutter + index * grid.columnWidth
                    y: 5
                    width: grid.columnWidth
                    leftPadding: 3
                    rightPadding: 3
                    spacing: 2
                    KeyedList {
                        id: chips
                        items: allDay.shown.chips
                    }
                    Repeater {
                        model: chips
                        EventChip {
                            required property var item
                            event: item
                            width: allDay.width - 6
                        }
                    }
                    MoreButton {
                        visible: allDay.shown.more > 0
                        count: allDay.shown.more
                        day: allDay.shown.day
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Look.line
        }

        Flickable {
            id: hours
            objectName: "hours"
            width: parent.width
            height: parent.height - y
            contentWidth: width
            contentHeight: 8 + 24 * grid.hour
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            // The hour lines, across every day at once.
            Repeater {
                model: 24
                Rectangle {
                    required property int index
                    x: grid.gutter
                    y: 8 + index * grid.hour
                    width: grid.columnWidth * grid.days.length
                    height: 1
                    color: Look.line
                }
            }
            Row {
                y: 8
                Column {
                    Accessible.ignored: true
                    Repeater {
                        model: grid.days.length > 0 ? CalendarView.hourLabels(grid.days[0]) : []
                        Item {
                            required property string modelData
                            width: grid.gutter
                            height: grid.hour
                            Text {
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                y: -7
                                text: parent.modelData
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(10.5)
                                color: ContrastText.secondary
                            }
                        }
                    }
                }
                Repeater {
                    model: grid.days
                    Item {
                        id: column
                        required property var modelData
                        required property int index
                        readonly property var shown: grid.shownDay(index)
                        readonly property real blockWidth: width - 6
                        width: grid.columnWidth
                        height: 24 * grid.hour

                        Rectangle {
                            width: 1
                            height: parent.height
                            color: Look.line
                        }

                        // The pick surface: a click or a drag anywhere but on a block.
                        MouseArea {
                            property real pressY: 0
                            anchors.fill: parent
                            // The hours scroll with the wheel; a drag here is a time range.
                            preventStealing: true
                            Accessible.ignored: true
                            onPressed: (mouse) => { pressY = mouse.y }
                            onPositionChanged: (mouse) => {
                                if (Math.abs(mouse.y - pressY) < 6)
                                    return
                                const a = CalendarView.slot(pressY, column.modelData, grid.hour)
                                const b = CalendarView.slot(mouse.y, column.modelData, grid.hour)
                                const from = a < b ? a : b
                                const to = new Date((a < b ? b : a).getTime() + 900000)
                                grid.drag = { day: column.modelData, from: from, to: to }
                            }
                            onReleased: {
                                const a = CalendarView.slot(pressY, column.modelData, grid.hour)
                                const range = grid.drag ? [grid.drag.from, grid.drag.to]
                                                        : [a, new Date(a.getTime() + 3600000)]
                                grid.drag = null
                                CalendarView.pick(range[0], range[1])
                            }
                            onCanceled: grid.drag = null
                        }

                        KeyedList {
                            id: blocks
                            items: column.shown.blocks
                        }
                        // Made between frames: a week of many meetings is hundreds of blocks,
                        // and the window keeps answering while a new week fills in.
                        Instantiator {
                            model: blocks
                            asynchronous: true
                            EventBlock {
                                required property var item
                                readonly property real share: column.blockWidth / item.columns
                                parent: column
                                event: item
                                x: item.column * share + 3
                                y: item.top + 1
                                width: Math.max(share - 2, 6)
                                height: Math.max(item.span - 2, 18)
                            }
                        }

                        Rectangle {
                            objectName: "dragPreview"
                            z: 1
                            readonly property bool here: grid.drag !== null
                                                         && grid.drag.day.getTime() === column.modelData.getTime()
                            visible: here
                            x: 3
                            y: here ? CalendarView.position(grid.drag.from, column.modelData, grid.hour) : 0
                            width: column.width - 6
                            height: here ? Math.max(CalendarView.position(grid.drag.to, column.modelData, grid.hour) - y, 12) : 0
                            radius: 6
                            color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.12)
                            border.width: 1
                            border.color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.4)
                            Accessible.ignored: true
                            Text {
                                x: 5
                                y: 5
                                text: parent.here ? CalendarView.range(grid.drag.from, grid.drag.to) : ""
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(11)
                                font.weight: Font.Medium
                                color: ContrastText.primary
                            }
                        }

                        Row {
                            objectName: "nowLine"
                            z: 1
                            visible: column.shown.today === true
                            x: -4
                            y: CalendarView.position(grid.now, column.modelData, grid.hour) - 4
                            Accessible.ignored: true
                            Rectangle {
                                width: 8
                                height: 8
                                radius: 4
                                color: Look.red
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: column.width - 4
                                height: 1.5
                                color: Look.red
                            }
                        }
                    }
                }
            }
        }
    }
}
