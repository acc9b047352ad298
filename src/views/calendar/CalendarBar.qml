import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Main
import Tidewick.Calendar

// The calendar's toolbar in the pill row: New event, the day / week / month switch,
// Today, previous and next, and the calendars to show.
RowLayout {
    id: bar
    objectName: "calendarToolbar"
    spacing: 10

    AbstractButton {
        id: newEvent
        objectName: "newEvent"
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: Math.max(40, face.implicitHeight)
        implicitWidth: face.implicitWidth + 36
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        Accessible.name: "New event"
        ToolTip.visible: hovered
        ToolTip.text: "New event (n)"
        ToolTip.delay: 500
        contentItem: Item {
            Row {
                id: face
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "plus"
                    size: ViewPrefs.size(15)
                    color: Look.onInk
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "New event"
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(15)
                    font.weight: Font.Medium
                    color: Look.onInk
                }
            }
        }
        background: Rectangle {
            radius: height / 2
            color: Look.ink
        }
        onClicked: CalendarView.newEvent()
    }

    Rectangle {
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 1
        implicitHeight: 26
        color: Look.line
    }

    Repeater {
        model: [
            { name: "day", title: "Day", symbol: "square" },
            { name: "week", title: "Week", symbol: "rectangle.split.3x1" },
            { name: "month", title: "Month", symbol: "square.grid.3x3" }
        ]
        Pill {
            required property var modelData
            objectName: "mode-" + modelData.name
            Layout.alignment: Qt.AlignVCenter
            symbol: modelData.symbol
            title: modelData.title
            count: 0
            on: CalendarView.mode === modelData.name
            pillStyle: Pill.Full
            help: modelData.title + " (" + modelData.name.charAt(0) + ")"
            onClicked: CalendarView.mode = modelData.name
        }
    }

    Item { Layout.fillWidth: true }

    SoftButton {
        objectName: "today"
        Layout.alignment: Qt.AlignVCenter
        title: "Today"
        symbol: "calendar.circle"
        ToolTip.visible: hovered
        ToolTip.text: "Go to today (t)"
        ToolTip.delay: 500
        onClicked: CalendarView.today()
    }

    Row {
        Layout.alignment: Qt.AlignVCenter
        ToolButton {
            objectName: "previous"
            symbol: "chevron.left"
            help: "Previous (←)"
            label: "Previous " + CalendarView.mode
            showsLabel: false
            onClicked: CalendarView.move(-1)
        }
        ToolButton {
            objectName: "next"
            symbol: "chevron.right"
            help: "Next (→)"
            label: "Next " + CalendarView.mode
            showsLabel: false
            onClicked: CalendarView.move(1)
        }
    }

    ToolButton {
        id: filterButton
        objectName: "calendarsToShow"
        Layout.alignment: Qt.AlignVCenter
        symbol: "line.3.horizontal.decrease.circle"
        help: "Calendars to show"
        label: "Calendars to show"
        showsLabel: false
        onClicked: CalendarView.filters = !CalendarView.filters

        Popup {
            id: popup
            objectName: "filtersPopup"
            y: filterButton.height + 6
            x: filterButton.width - width
            padding: 0
            // A press on the button itself toggles through the button, not twice.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onClosed: CalendarView.filters = false
            background: Rectangle {
                radius: 12
                color: Look.card
                border.width: 1
                border.color: Look.line
            }
            contentItem: CalendarFilters {}
        }
        Connections {
            target: CalendarView
            function onFiltersChanged() {
                if (CalendarView.filters)
                    popup.open()
                else
                    popup.close()
            }
        }
    }
}
