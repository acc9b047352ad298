import QtQuick
import Tidewick.Kit
import Tidewick.Reader

// A reply to the open message that was started and saved: its beginning, Continue and Discard.
Rectangle {
    id: card
    radius: 12
    color: Look.pill
    border.width: 1
    border.color: Look.line
    implicitHeight: row.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: "Draft reply: " + Reader.draftPreview

    Row {
        id: row
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 12

        Column {
            width: row.width - resume.width - discard.width - 2 * row.spacing
            spacing: 4
            Text {
                text: "Draft reply"
                textFormat: Text.PlainText
                color: Look.red
                font.pixelSize: ViewPrefs.size(12.5)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "draftPreview"
                width: parent.width
                text: Reader.draftPreview !== "" ? Reader.draftPreview : "(empty)"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Reader.draftPreview !== "" ? ContrastText.primary : ContrastText.secondary
                font.pixelSize: ViewPrefs.size(13.5)
            }
        }
        SoftButton {
            id: resume
            objectName: "draftContinue"
            title: "Continue"
            symbol: "pencil"
            onClicked: Reader.continueDraft()
        }
        SoftButton {
            id: discard
            objectName: "draftDiscard"
            title: "Discard"
            symbol: "trash"
            onClicked: Reader.discardDraft()
        }
    }
}
