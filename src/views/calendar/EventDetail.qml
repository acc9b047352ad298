import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List as List
import Tidewick.Calendar

// The selected event's side panel: its title, time, place, video call, calendar, alert,
// the people invited with their answers, the notes, the way back to its mail, and Edit
// and Delete (or the delete question, or the read-only note).
Card {
    id: panel
    objectName: "eventDetail"

    // The event shown: the selected one, or the one a panel going out still shows.
    property string eventKey: CalendarView.selectedKey
    // Worked out again at each change of the event or the store.
    readonly property var shown: CalendarView.detail(eventKey, CalendarView.revision)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: the calendar's colour, the title and the close button.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                implicitWidth: 4
                implicitHeight: 24
                radius: 2
                color: panel.shown.color || "#8e8e93"
                Accessible.ignored: true
            }
            TextEdit {
                objectName: "detailTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 8
                text: panel.shown.title || ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: ViewPrefs.size(18)
                font.weight: Font.DemiBold
                color: ContrastText.primary
                Accessible.role: Accessible.Heading
            }
            AbstractButton {
                objectName: "detailClose"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 26
                implicitHeight: 26
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                Accessible.name: "Close event"
                ToolTip.visible: hovered
                ToolTip.text: CalendarView.keys("Close (esc)")
                ToolTip.delay: 500
                contentItem: SymbolIcon {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    symbol: "xmark"
                    size: ViewPrefs.size(12)
                    font.weight: Font.DemiBold
                    color: ContrastText.secondary
                }
                background: null
                onClicked: CalendarView.close()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Look.line }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: scroll.availableWidth - 36
                x: 18
                spacing: 14

                Item { implicitHeight: 4 }
                DetailLine { symbol: "clock"; text: panel.shown.when || "" }
                DetailLine { visible: panel.shown.repeats === true; symbol: "repeat"; text: "Repeats" }
                DetailLine { visible: (panel.shown.location || "") !== ""; symbol: "mappin.and.ellipse"; text: panel.shown.location || "" }

                // The video call.
                RowLayout {
                    objectName: "videoRow"
                    visible: (panel.shown.link || "") !== ""
                    Layout.fillWidth: true
                    spacing: 10
                    SymbolIcon {
                        Layout.preferredWidth: 18
                        horizontalAlignment: Text.AlignHCenter
                        symbol: "video.fill"
                        size: ViewPrefs.size(13)
                        color: ContrastText.secondary
                        Accessible.ignored: true
                    }
                    Text {
                        text: panel.shown.service || ""
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: ViewPrefs.size(13.5)
                        color: ContrastText.primary
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                    InkButton {
                        objectName: "joinButton"
                        title: "Join"
                        symbol: "video.fill"
                        Accessible.name: "Join " + (panel.shown.service || "") + " call"
                        onClicked: CalendarView.join()
                    }
                }

                // The calendar.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: calendarText.text
                    Item {
                        implicitWidth: 18
                        implicitHeight: 9
                        Rectangle {
                            anchors.centerIn: parent
                            width: 9
                            height: 9
                            radius: 4.5
                            color: panel.shown.color || "#8e8e93"
                        }
                    }
                    // One line: a wrapping text keeps the height it had while the panel
                    // was still narrow, and the row's dot then sits below the name.
                    Text {
                        id: calendarText
                        objectName: "calendarName"
                        Layout.fillWidth: true
                        text: panel.shown.calendar || ""
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: ViewPrefs.size(13.5)
                        color: ContrastText.primary
                    }
                }

                DetailLine { visible: (panel.shown.alert || "") !== ""; symbol: "bell"; text: panel.shown.alert || "" }

                // The people.
                ColumnLayout {
                    objectName: "peopleSection"
                    visible: (panel.shown.heading || "") !== ""
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        text: panel.shown.heading || ""
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(10.5)
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.5
                        color: ContrastText.secondary
                        Accessible.role: Accessible.Heading
                    }
                    PersonRow {
                        visible: panel.shown.organizer !== undefined && (panel.shown.organizer.status || "") !== ""
                        person: panel.shown.organizer || ({})
                    }
                    Repeater {
                        model: panel.shown.people || []
                        delegate: PersonRow {
                            required property var modelData
                            person: modelData
                        }
                    }
                }

                TextEdit {
                    objectName: "detailNotes"
                    visible: text !== ""
                    Layout.fillWidth: true
                    text: panel.shown.notes || ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.secondary
                }

                SoftButton {
                    objectName: "openEmail"
                    visible: panel.shown.email === true
                    title: "Open email"
                    symbol: "envelope"
                    onClicked: CalendarView.openEmail()
                }
                Item { implicitHeight: 4 }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Look.line }

        // Footer: the delete question, or Edit and the trash, or the read-only note.
        Item {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 24
            RowLayout {
                id: footer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                // Confirming.
                Text {
                    objectName: "deleteQuestion"
                    visible: CalendarView.confirmDelete
                    Layout.fillWidth: true
                    text: panel.shown.question || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: ViewPrefs.size(13)
                    font.weight: Font.Medium
                    color: ContrastText.primary
                }
                AbstractButton {
                    objectName: "cancelDelete"
                    visible: CalendarView.confirmDelete
                    focusPolicy: Qt.NoFocus
                    contentItem: Text {
                        text: "Cancel"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(13)
                        color: ContrastText.secondary
                    }
                    background: null
                    onClicked: CalendarView.confirmDelete = false
                }
                ChoicePill {
                    objectName: "confirmDelete"
                    visible: CalendarView.confirmDelete
                    title: "Delete"
                    symbol: "trash"
                    on: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Delete event"
                    onClicked: CalendarView.deleteSelected()
                }

                // Editable.
                SoftButton {
                    objectName: "editEvent"
                    visible: !CalendarView.confirmDelete && panel.shown.editable === true
                    title: "Edit"
                    symbol: "pencil"
                    onClicked: CalendarView.edit()
                }
                Item {
                    visible: !CalendarView.confirmDelete && panel.shown.editable === true
                    Layout.fillWidth: true
                }
                AbstractButton {
                    objectName: "trashEvent"
                    visible: !CalendarView.confirmDelete && panel.shown.editable === true
                    implicitWidth: 30
                    implicitHeight: 30
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Delete event"
                    ToolTip.visible: hovered
                    ToolTip.text: CalendarView.keys("Delete (⌫)")
                    ToolTip.delay: 500
                    contentItem: SymbolIcon {
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        symbol: "trash"
                        size: ViewPrefs.size(13)
                        color: ContrastText.secondary
                    }
                    background: null
                    onClicked: CalendarView.confirmDelete = true
                }

                // Read-only.
                Text {
                    objectName: "readOnlyNote"
                    visible: !CalendarView.confirmDelete && panel.shown.editable !== true
                    Layout.fillWidth: true
                    text: "This calendar is read-only."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
            }
        }
    }
}
