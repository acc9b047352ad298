import QtQuick
import Tidewick.Kit
import Tidewick.Calendar

// The calendar place: a card with the time grid (day and week) or the month, a waiting
// dot while access is asked for, or a note when the calendar cannot be read. The side
// panel beside the card holds the event detail and the editor where those are built.
Item {
    id: pane
    objectName: "calendarPane"

    Card {
        anchors.fill: parent
        Loader {
            anchors.fill: parent
            sourceComponent: CalendarView.granted ? (CalendarView.mode === "month" ? monthView : timeView)
                                                  : (CalendarView.denied ? note : waiting)
        }
    }

    Component {
        id: timeView
        TimeGrid {
            // The days follow the mode and the shown date, passed so the binding follows them.
            days: CalendarView.days(CalendarView.mode, CalendarView.anchor)
        }
    }
    Component {
        id: monthView
        MonthGrid {}
    }
    Component {
        id: waiting
        Item {
            Pulse {
                anchors.centerIn: parent
                size: 7
                color: Look.blue
            }
        }
    }
    Component {
        id: note
        Item {
            CalendarAccessNote {
                anchors.centerIn: parent
                width: Math.min(520, parent.width - 48)
            }
        }
    }

    // Every time the pane comes on screen it asks for access again.
    onVisibleChanged: if (visible) CalendarView.ask()
    Component.onCompleted: if (visible) CalendarView.ask()
}
