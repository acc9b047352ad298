import QtQuick
import Tidewick.Kit
import Tidewick.Calendar

// The calendar place: a card with the time grid (day and week) or the month, a waiting
// dot while access is asked for, or a note when the calendar cannot be read. The side
// panel beside the card holds the event editor or the selected event's detail.
Item {
    id: pane
    objectName: "calendarPane"

    // The side panel's scale: the text scale, at most 1.2.
    readonly property real panelScale: Math.min(ViewPrefs.textScale, 1.2)
    readonly property real editorWidth: 380 * panelScale
    readonly property real detailWidth: 340 * panelScale
    readonly property real panelWidth: CalendarView.editing ? editorWidth
                                       : CalendarView.selectedKey !== "" ? detailWidth : 0

    Card {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - (pane.panelWidth > 0 ? pane.panelWidth + 16 : 0)
        Loader {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: unreadLine.visible ? unreadLine.top : parent.bottom
            sourceComponent: CalendarView.granted ? (CalendarView.mode === "month" ? monthView : timeView)
                                                  : (CalendarView.denied ? note : waiting)
        }
        // Calendar files whose events are left out.
        Text {
            id: unreadLine
            objectName: "unreadNote"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            // Its own height: one bound to the wrapped text's height loops.
            anchors.margins: 10
            visible: CalendarView.granted && text !== ""
            text: CalendarView.unreadNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: ViewPrefs.size(12)
            color: ContrastText.secondary
        }
    }

    // The side panel: the editor while a draft is open, else the selected event's detail.
    // Keyed by the draft and by the event, so another one replaces the panel: the old one
    // goes out while the new one comes in. A panel going out stays listed until it is gone.
    readonly property string editorKey: pane.visible && CalendarView.editing ? CalendarView.opened : ""
    readonly property string detailKey: !CalendarView.editing ? CalendarView.selectedKey : ""
    onEditorKeyChanged: show(editors, editorKey)
    onDetailKeyChanged: show(details, detailKey)
    function show(panels, key) {
        let kept = false
        for (let i = 0; i < panels.count; ++i) {
            const entry = panels.get(i)
            if (entry.leaving)
                continue
            if (entry.key === key)
                kept = true
            else
                panels.setProperty(i, "leaving", true)
        }
        if (key !== "" && !kept)
            panels.append({ key: key, leaving: false })
    }
    ListModel { id: editors }
    ListModel { id: details }

    Item {
        objectName: "sidePanel"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: pane.panelWidth
        visible: width > 0 || editors.count > 0 || details.count > 0
        Repeater {
            model: editors
            delegate: EventEditor {
                id: editorPanel
                required property int index
                required property bool leaving
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: pane.editorWidth
                floating: false
                // Going out, it is no longer the editor: nothing finds or reaches it.
                objectName: leaving ? "leavingPanel" : "eventEditor"
                enabled: !leaving
                transform: Translate { id: editorShift }
                onLeavingChanged: if (leaving) editorMotion.leave()
                PanelMotion {
                    id: editorMotion
                    panel: editorPanel
                    shift: editorShift
                    // Not the side's width: the panel is made before the side widens.
                    distance: pane.editorWidth
                    onLeft: editors.remove(editorPanel.index)
                }
                Component.onCompleted: editorMotion.enter()
            }
        }
        Repeater {
            model: details
            delegate: EventDetail {
                id: detailPanel
                required property int index
                required property string key
                required property bool leaving
                eventKey: key
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: pane.detailWidth
                objectName: leaving ? "leavingPanel" : "eventDetail"
                enabled: !leaving
                transform: Translate { id: detailShift }
                onLeavingChanged: if (leaving) detailMotion.leave()
                PanelMotion {
                    id: detailMotion
                    panel: detailPanel
                    shift: detailShift
                    distance: pane.detailWidth
                    onLeft: details.remove(detailPanel.index)
                }
                Component.onCompleted: detailMotion.enter()
            }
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
    Component.onCompleted: {
        show(editors, editorKey)
        show(details, detailKey)
        if (visible)
            CalendarView.ask()
    }
}
