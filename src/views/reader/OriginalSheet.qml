import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tidewick.Kit
import Tidewick.Reader

// The raw source of the message the mailbox asks for, selectable, with Save as .eml.
Popup {
    id: sheet

    readonly property alias source: original

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 760
    height: 580
    modal: true
    // The keys go to the sheet while it is up, so Escape closes it. Opened from a binding,
    // the popup does not take the active focus by itself: it asks for it.
    focus: true
    onOpened: forceActiveFocus()
    padding: 0
    visible: original.shown
    closePolicy: Popup.CloseOnEscape
    onClosed: original.close()

    Original { id: original }

    background: Rectangle {
        color: Look.card
        radius: 10
        border.color: Look.line
    }

    contentItem: Column {
        Row {
            width: parent.width
            padding: 14
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - save.width - done.width - 16
                text: "Original message"
                textFormat: Text.PlainText
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(15)
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            SoftButton {
                id: save
                objectName: "originalSave"
                title: "Save…"
                symbol: "square.and.arrow.down"
                enabled: original.loaded
                opacity: enabled ? 1 : 0.5
                onClicked: {
                    saveDialog.selectedFile = saveDialog.currentFolder + "/" + original.suggestedName
                    saveDialog.choose()
                }
            }
            SoftButton {
                id: done
                title: "Done"
                symbol: "xmark"
                onClicked: sheet.close()
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Look.line
        }
        Item {
            width: parent.width
            height: sheet.height - 64
            ScrollView {
                anchors.fill: parent
                visible: original.loaded
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                TextArea {
                    objectName: "originalText"
                    text: original.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    padding: 14
                    font.family: "monospace"
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.primary
                    background: null
                }
            }
            Text {
                anchors.fill: parent
                anchors.margins: 24
                visible: !original.loaded && original.failed !== ""
                text: "Couldn't load the original: " + original.failed
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ContrastText.secondary
                font.pixelSize: ViewPrefs.size(13)
            }
            Pulse {
                anchors.centerIn: parent
                visible: !original.loaded && original.failed === ""
                size: 7
                color: Look.blue
            }
        }
    }

    FilePicker {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        nameFilters: ["Email message (*.eml)"]
        defaultSuffix: "eml"
        onAccepted: original.save(selectedFile)
    }
}
