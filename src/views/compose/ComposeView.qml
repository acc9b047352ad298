import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tidewick.Compose
import Tidewick.Kit
import Tidewick.List
import Tidewick.Settings
import Tidewick.Time as Time

// The composer card for the open draft: header with the "Send from" menu, the recipient
// rows, the subject, the rich body, attachments, the format row, the AI check's answer and
// the send row. It fills its parent; everything it edits goes straight into the draft.
Item {
    id: root
    objectName: "composeView"

    readonly property alias controller: compose
    readonly property alias editor: editorControl
    readonly property bool reply: compose.reply

    ComposeController { id: compose }
    RichController { id: editorControl }

    // Row label column, gap and side padding: where a labelled row's text starts.
    readonly property int textInset: 86
    // As tall as its rows need: a reply in the reader takes this height, down to its
    // send row at every text size; the full composer fills its place instead.
    implicitHeight: column.implicitHeight + 2

    function focusField(which) {
        if (which === ComposeController.Cc)
            ccField.forceActiveFocus()
        else if (which === ComposeController.Bcc)
            bccField.forceActiveFocus()
        else if (which === ComposeController.Subject)
            subjectField.forceActiveFocus()
        else if (root.reply)
            replyTo.forceActiveFocus()
        else
            toField.forceActiveFocus()
    }
    function goOn(where) {
        if (where === "body")
            editorControl.focus(false)
        else
            subjectField.forceActiveFocus()
    }
    function send() {
        if (compose.canSend)
            compose.send()
    }

    function takeFirstFocus() {
        const first = compose.firstFocus()
        if (first === "to")
            root.focusField(ComposeController.To)
        else
            editorControl.focus(first === "bodyStart")
    }
    Component.onCompleted: Qt.callLater(takeFirstFocus)
    Connections {
        target: compose
        function onReopened() { Qt.callLater(root.takeFirstFocus) }
    }

    Shortcut { sequences: ["Ctrl+Return", "Ctrl+Enter"]; onActivated: root.send() }
    // While one of the card's menus is open, Escape is the menu's alone.
    readonly property bool menuOpen: fromMenu.menuState.open || sendLater.open || remind.open
    Shortcut { sequence: "Escape"; enabled: !root.menuOpen; onActivated: compose.close() }
    Shortcut { sequence: "Ctrl+Shift+Backspace"; onActivated: compose.discard() }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Look.card
        border.width: 1
        border.color: Look.line
    }
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (drop.hasUrls)
                compose.attach(drop.urls)
            drop.accept()
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Look.line
    }
    component CcBccButton: AbstractButton {
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        Accessible.name: "Add Cc and Bcc"
        ToolTip.visible: hovered
        ToolTip.text: "Add Cc and Bcc recipients"
        ToolTip.delay: 500
        contentItem: Text {
            text: "Cc Bcc"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
            verticalAlignment: Text.AlignVCenter
        }
        background: null
        onClicked: {
            compose.showCcRows()
            Qt.callLater(() => ccField.forceActiveFocus())
        }
    }
    // One labelled header row; a click anywhere on it puts the keys in its field.
    component LabelRow: Item {
        id: labelRow
        property string label
        property int which
        default property alias content: slot.data
        Layout.fillWidth: true
        implicitHeight: 44
        MouseArea {
            anchors.fill: parent
            onClicked: root.focusField(labelRow.which)
        }
        Text {
            x: 16
            width: 60
            height: parent.height
            text: labelRow.label
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(14)
            // The column keeps its width; at the largest text "Subject" gives up its last
            // points rather than run into the field.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            color: ContrastText.secondary
            verticalAlignment: Text.AlignVCenter
        }
        RowLayout {
            id: slot
            x: root.textInset
            width: parent.width - x - 16
            height: parent.height
            spacing: 10
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        // ---- header ----
        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 10
            z: 3

            SymbolIcon {
                visible: root.reply
                symbol: "arrowshape.turn.up.left.fill"
                size: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
            Avatar {
                visible: root.reply
                size: 22
                name: compose.replyName
                email: compose.replyEmail
            }
            AddressField {
                id: replyTo
                objectName: "replyTo"
                visible: root.reply
                Layout.fillWidth: true
                controller: compose
                which: ComposeController.To
                placeholderText: "To"
                font.weight: Font.Medium
                onGoOn: (where) => root.goOn(where)
            }
            CcBccButton { visible: root.reply && !compose.showCc }
            Text {
                visible: !root.reply
                text: "New message"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(16)
                font.weight: Font.DemiBold
                color: ContrastText.primary
                Accessible.role: Accessible.Heading
            }
            Item { visible: !root.reply; Layout.fillWidth: true }
            DMenu {
                id: fromMenu
                objectName: "fromMenu"
                label: "Send from"
                ToolTip.visible: hovered
                ToolTip.text: "Send from"
                ToolTip.delay: 500
                target: compose
                key: "fromShown"
                options: compose.fromChoices.map(c => ({ value: c.address, title: c.address,
                                                         icon: { kind: "dot", color: Look.tint(c.tint) } }))
            }
            IconButton {
                objectName: "closeButton"
                symbol: "xmark"
                round: true
                help: "Close and keep as a draft (esc)"
                Accessible.name: "Close"
                Accessible.description: "Keeps it as a draft"
                onClicked: compose.close()
            }
        }
        Divider {}

        LabelRow {
            id: toRow
            visible: !root.reply
            label: "To"
            which: ComposeController.To
            z: 3
            AddressField {
                id: toField
                objectName: "toField"
                Layout.fillWidth: true
                controller: compose
                which: ComposeController.To
                onGoOn: (where) => root.goOn(where)
            }
            CcBccButton { visible: !compose.showCc }
        }
        Divider { visible: !root.reply }
        LabelRow {
            id: ccRow
            visible: compose.showCc
            label: "Cc"
            which: ComposeController.Cc
            z: 2
            AddressField {
                id: ccField
                objectName: "ccField"
                Layout.fillWidth: true
                controller: compose
                which: ComposeController.Cc
                onGoOn: (where) => root.goOn(where)
            }
        }
        Divider { visible: compose.showCc }
        LabelRow {
            id: bccRow
            visible: compose.showCc
            label: "Bcc"
            which: ComposeController.Bcc
            z: 1
            AddressField {
                id: bccField
                objectName: "bccField"
                Layout.fillWidth: true
                controller: compose
                which: ComposeController.Bcc
                onGoOn: (where) => root.goOn(where)
            }
        }
        Divider { visible: compose.showCc }
        LabelRow {
            visible: !root.reply
            label: "Subject"
            which: ComposeController.Subject
            TextField {
                id: subjectField
                objectName: "subjectField"
                Layout.fillWidth: true
                text: compose.subject
                font.pixelSize: ViewPrefs.size(14)
                color: ContrastText.primary
                placeholderTextColor: ContrastText.tertiary
                background: null
                leftPadding: 0
                Accessible.name: "Subject"
                onTextEdited: compose.subject = text
                onActiveFocusChanged: if (activeFocus) compose.focusField = ComposeController.Subject
            }
        }
        Divider { visible: !root.reply }

        // ---- body ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: root.reply ? 150 : 260
            Layout.maximumHeight: root.reply ? 420 : Number.POSITIVE_INFINITY
            RichEditor {
                id: body
                objectName: "body"
                anchors.fill: parent
                anchors.margins: 12
                controller: editorControl
                text: compose.body
                rich: compose.rich
                label: root.reply ? "Reply" : "Message"
                onEdited: (rich, plain) => compose.edited(rich, plain)
                onFilesDropped: (files) => compose.attach(files)
                Connections {
                    target: body.area
                    function onActiveFocusChanged() {
                        if (body.area.activeFocus)
                            compose.focusField = ComposeController.Body
                    }
                }
            }
            Text {
                x: 17
                y: 12
                visible: compose.body === ""
                text: root.reply ? "Write your reply…" : "Write your message…"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(14.5)
                color: ContrastText.secondary
                opacity: 0.7
                Accessible.ignored: true
            }
        }

        // ---- attachments ----
        ListView {
            id: chips
            objectName: "chips"
            visible: compose.files.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: compose.files
            delegate: Rectangle {
                id: chip
                required property var modelData
                height: 28
                width: chipRow.implicitWidth + 20
                radius: 14
                color: Look.pill
                border.width: 1
                border.color: Look.line
                Row {
                    id: chipRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "doc"
                        size: ViewPrefs.size(12)
                        color: ContrastText.secondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        width: Math.min(180, implicitWidth)
                        font.pixelSize: ViewPrefs.size(12)
                        color: ContrastText.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.size
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12)
                        color: ContrastText.secondary
                    }
                    IconButton {
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 16
                        implicitHeight: 16
                        symbol: "xmark"
                        symbolSize: 9
                        help: "Remove"
                        Accessible.name: "Remove " + chip.modelData.name
                        onClicked: compose.removeFile(chip.modelData.url)
                    }
                }
            }
        }

        // ---- format row ----
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            spacing: 8
            FormatBar { controller: editorControl }
            Item { Layout.fillWidth: true }
            TemplatesButton { controller: editorControl }
        }

        CheckResult {
            objectName: "checkResult"
            visible: compose.checkShown
            Layout.fillWidth: true
            controller: compose
        }

        // ---- send row ----
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10

            InkButton {
                objectName: "sendButton"
                title: "Send"
                symbol: "paperplane.fill"
                enabled: compose.canSend
                opacity: enabled ? 1 : 0.45
                onClicked: root.send()
            }
            Time.SendLaterButton { id: sendLater; objectName: "sendLaterButton" }
            Time.RemindMenu { id: remind; objectName: "remindMenu" }
            SendArchiveButton { visible: root.reply && MailList.sendArchiveShown }
            IconButton {
                objectName: "attachButton"
                symbol: "paperclip"
                help: "Attach files (or drop them here)"
                Accessible.name: "Attach files"
                onClicked: picker.choose()
            }
            HelpButton {
                objectName: "checkButton"
                visible: compose.checkAvailable
                title: compose.checking ? "Checking…" : "Check with AI"
                symbol: "checkmark.bubble"
                busy: compose.checking
                enabled: compose.checkEnabled
                help: compose.checkHelp
                onClicked: compose.runCheck()
            }
            Text {
                objectName: "errorLine"
                visible: compose.error !== ""
                Layout.maximumWidth: 320
                text: compose.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(11)
                color: Look.red
            }
            // The hint takes the room that is left and gives it up first: at a large text
            // size the buttons stay inside the card.
            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                text: "Ctrl+↩ to send"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(11.5)
                color: ContrastText.secondary
                opacity: 0.7
                Accessible.ignored: true
            }
            IconButton {
                objectName: "discardButton"
                symbol: "trash"
                symbolSize: 13
                help: "Discard draft (Shift+Ctrl+⌫)"
                Accessible.name: "Discard draft"
                Accessible.description: "Deletes it, also from Drafts"
                onClicked: compose.discard()
            }
        }
    }

    // The suggestion list hangs under the focused recipient field, above the rows below it.
    SuggestionList {
        id: suggestions
        objectName: "suggestions"
        z: 10
        controller: compose
        which: compose.focusField
        visible: compose.suggestions.length > 0
                 && (compose.focusField === ComposeController.To || compose.focusField === ComposeController.Cc
                     || compose.focusField === ComposeController.Bcc)
        field: compose.focusField === ComposeController.Cc ? ccField
               : compose.focusField === ComposeController.Bcc ? bccField
               : root.reply ? replyTo : toField
        readonly property Item anchorRow: compose.focusField === ComposeController.Cc ? ccRow
                                          : compose.focusField === ComposeController.Bcc ? bccRow
                                          : root.reply ? header : toRow
        x: root.reply && anchorRow === header ? 40 : root.textInset
        y: anchorRow.y + column.y + (anchorRow === header ? 52 : 46)
    }

    FilePicker {
        id: picker
        objectName: "attachPicker"
        fileMode: FileDialog.OpenFiles
        onAccepted: compose.attach(selectedFiles)
    }
}
