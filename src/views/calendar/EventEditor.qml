import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Settings
import Tidewick.Time as Time
import Tidewick.Calendar

// The form that creates or changes an event: title, all day, start and end, calendar,
// alert, place, the people to invite with suggestions, the sending account and notes.
// It edits the open draft in place; `floating` adds "Show in Calendar".
Card {
    id: editor
    objectName: "eventEditor"

    property bool floating: false
    readonly property alias form: form

    EditorForm { id: form }

    // The cancel key: Escape that nothing inside the form used.
    Keys.onEscapePressed: form.cancel()
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: form.open
        onActivated: form.save()
    }

    FocusScope {
        id: scope
        anchors.fill: parent
        focus: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.minimumHeight: 54
                spacing: 10
                Text {
                    objectName: "editorHeading"
                    text: form.heading
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(16)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                    Accessible.role: Accessible.Heading
                }
                Item { Layout.fillWidth: true }
                SoftButton {
                    objectName: "showInCalendar"
                    visible: editor.floating
                    title: "Show in Calendar"
                    symbol: "calendar"
                    focusPolicy: Qt.NoFocus
                    onClicked: form.showInCalendar()
                }
                AbstractButton {
                    objectName: "editorClose"
                    implicitWidth: 26
                    implicitHeight: 26
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Close without saving"
                    ToolTip.visible: hovered
                    ToolTip.text: CalendarView.keys("Close without saving (esc)")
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
                    onClicked: form.cancel()
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Look.line }

            ScrollView {
                id: scroll
                objectName: "editorScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded

                ColumnLayout {
                    width: scroll.availableWidth - 36
                    x: 18
                    spacing: 14

                    Item { implicitHeight: 4 }

                    TextField {
                        id: titleField
                        objectName: "titleField"
                        Layout.fillWidth: true
                        placeholderText: "Title"
                        text: form.title
                        readOnly: form.saving
                        font.pixelSize: ViewPrefs.size(18)
                        font.weight: Font.DemiBold
                        color: ContrastText.primary
                        background: null
                        leftPadding: 0
                        Accessible.name: "Title"
                        onTextEdited: form.title = text
                        onActiveFocusChanged: if (activeFocus) form.focus = "title"
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: "All day"
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(13.5)
                            font.weight: Font.Medium
                            color: ContrastText.primary
                        }
                        Item { Layout.fillWidth: true }
                        DSwitch {
                            objectName: "allDaySwitch"
                            label: "All day"
                            enabled: !form.saving
                            target: form
                            key: "allDay"
                        }
                    }

                    EditorSection {
                        label: "Starts"
                        Time.WhenPicker {
                            id: startPicker
                            objectName: "startPicker"
                            label: "Starts"
                            enabled: !form.saving
                            timed: !form.allDay
                            date: form.start
                            onDateChanged: if (date.getTime() !== form.start.getTime()) form.start = date
                        }
                    }
                    EditorSection {
                        label: "Ends"
                        Time.WhenPicker {
                            id: endPicker
                            objectName: "endPicker"
                            label: "Ends"
                            enabled: !form.saving
                            timed: !form.allDay
                            date: form.end
                            onDateChanged: if (date.getTime() !== form.end.getTime()) form.end = date
                        }
                    }
                    Connections {
                        target: form
                        // The pickers keep their own date once edited: follow the draft again.
                        function onDraftChanged() {
                            if (startPicker.date.getTime() !== form.start.getTime())
                                startPicker.date = form.start
                            if (endPicker.date.getTime() !== form.end.getTime())
                                endPicker.date = form.end
                        }
                    }
                    Text {
                        objectName: "invalidLine"
                        visible: form.invalid
                        text: "It ends before it starts."
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12)
                        color: Look.red
                    }

                    EditorSection {
                        label: "Calendar"
                        visible: form.calendarSection === "menu"
                        DMenu {
                            objectName: "calendarMenu"
                            label: "Calendar"
                            enabled: !form.saving
                            options: form.calendarOptions
                            target: form
                            key: "calendarID"
                            selection: form.calendarShown
                        }
                    }
                    CalendarAccessNote {
                        visible: form.calendarSection === "note"
                        Layout.fillWidth: true
                    }

                    EditorSection {
                        label: "Alert"
                        DMenu {
                            objectName: "alertMenu"
                            label: "Alert"
                            enabled: !form.saving
                            options: form.alertOptions
                            target: form
                            key: "alert"
                        }
                    }

                    EditorSection {
                        label: "Location"
                        EventPill {
                            objectName: "locationField"
                            Layout.fillWidth: true
                            placeholderText: "A place or a video link"
                            text: form.location
                            readOnly: form.saving
                            onTextEdited: form.location = text
                            onActiveFocusChanged: if (activeFocus) form.focus = "location"
                        }
                    }

                    EditorSection {
                        label: "Invite people"
                        EventPill {
                            id: inviteField
                            objectName: "inviteField"
                            Layout.fillWidth: true
                            placeholderText: "Names or email addresses"
                            text: form.invitees
                            readOnly: form.saving
                            Accessible.description: "Type a name; up and down arrows choose a suggestion, Return takes it"
                            onTextEdited: form.invitees = text
                            onActiveFocusChanged: {
                                if (activeFocus)
                                    form.focus = "invite"
                                else if (form.focus === "invite")
                                    form.focus = ""
                            }
                            Keys.onDownPressed: (event) => { event.accepted = form.down() }
                            Keys.onUpPressed: (event) => { event.accepted = form.up() }
                            Keys.onReturnPressed: (event) => {
                                if (event.modifiers & Qt.ControlModifier) { event.accepted = false; return }
                                form.enter()
                            }
                            Keys.onEnterPressed: (event) => {
                                if (event.modifiers & Qt.ControlModifier) { event.accepted = false; return }
                                form.enter()
                            }
                        }
                        Rectangle {
                            objectName: "suggestionList"
                            visible: form.suggestions.length > 0
                            Layout.fillWidth: true
                            implicitHeight: rows.implicitHeight + 8
                            radius: 12
                            color: Look.card
                            border.width: 1
                            border.color: Look.line
                            clip: true
                            Column {
                                id: rows
                                y: 4
                                width: parent.width
                                Repeater {
                                    model: form.suggestions
                                    delegate: SuggestionRow {
                                        required property var modelData
                                        required property int index
                                        width: rows.width
                                        person: modelData
                                        highlighted: index === form.pick
                                        onHovered: form.pick = index
                                        onTaken: {
                                            form.take(index)
                                            inviteField.forceActiveFocus()
                                        }
                                    }
                                }
                            }
                        }
                    }

                    EditorSection {
                        label: "Send invites from"
                        visible: form.showFrom
                        DMenu {
                            objectName: "fromMenu"
                            label: "Send invites from"
                            enabled: !form.saving
                            options: form.fromOptions.map(c => ({ value: c.value, title: c.title,
                                                                   icon: { kind: "dot", color: Look.tint(c.tint) } }))
                            target: form
                            key: "from"
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Tidewick emails each person an invitation they can answer from their own calendar."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: ViewPrefs.size(12)
                            color: ContrastText.secondary
                        }
                    }

                    EditorSection {
                        label: "Notes"
                        ScrollView {
                            Layout.fillWidth: true
                            Layout.minimumHeight: 90
                            implicitHeight: Math.max(90, notes.implicitHeight)
                            background: Rectangle {
                                radius: 12
                                color: Look.pill
                                border.width: 1
                                border.color: Look.line
                            }
                            TextArea {
                                id: notes
                                objectName: "notesField"
                                text: form.notes
                                readOnly: form.saving
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                font.pixelSize: ViewPrefs.size(13)
                                color: ContrastText.primary
                                padding: 8
                                background: null
                                Accessible.name: "Notes"
                                onTextChanged: if (text !== form.notes) form.notes = text
                                onActiveFocusChanged: if (activeFocus) form.focus = ""
                            }
                        }
                    }
                    Item { implicitHeight: 4 }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Look.line }

            // Footer.
            RowLayout {
                id: footer
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 10
                InkButton {
                    id: saveButton
                    objectName: "saveButton"
                    title: form.saving ? "Saving…" : form.saveTitle
                    symbol: form.sendsInvites ? "paperplane.fill" : "checkmark"
                    enabled: !form.saving && !form.invalid
                    opacity: enabled ? 1 : 0.45
                    focusPolicy: Qt.NoFocus
                    onClicked: form.save()
                }
                SoftButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    title: "Cancel"
                    symbol: "xmark"
                    focusPolicy: Qt.NoFocus
                    onClicked: form.cancel()
                }
                Item { Layout.fillWidth: true }
                // Whole or not at all: where the buttons leave too little room (a narrow
                // panel, large text) the hint gives way.
                Text {
                    objectName: "saveKeys"
                    visible: footer.width - saveButton.implicitWidth - cancelButton.implicitWidth - 2 * footer.spacing >= implicitWidth
                    text: CalendarView.keys("⌘↩")
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(11.5)
                    color: ContrastText.tertiary
                    Accessible.ignored: true
                }
            }
        }
    }

    // A draft opened without a title starts in the title field.
    Component.onCompleted: {
        // Asks for calendar access when that is not decided yet; the Calendar section follows.
        CalendarView.ask()
        if (form.title === "")
            titleField.forceActiveFocus()
        else
            scope.forceActiveFocus()
    }
}
