import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit

// The answer of a check with AI: nothing to fix, why it failed, or a corrected text to
// take ("Use Fix") or leave ("Keep Mine"). A fix made before the body changed is not
// offered, so typing done meanwhile is never lost.
Item {
    id: card

    required property ComposeController controller

    implicitHeight: box.height + 10

    Rectangle {
        id: box
        x: 14
        width: parent.width - 28
        height: column.implicitHeight + 24
        radius: 10
        color: Look.pill

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            Row {
                spacing: 6
                width: parent.width
                readonly property color tone: card.controller.checkKind === "fine" ? "#2e9e4f"
                                              : card.controller.checkKind === "failed" ? "#d9822b" : Look.chatgpt
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: card.controller.checkKind === "fine" ? "checkmark.circle.fill"
                            : card.controller.checkKind === "failed" ? "exclamationmark.triangle" : "wand.and.stars.inverse"
                    size: ViewPrefs.size(13)
                    color: parent.tone
                }
                Text {
                    objectName: "checkHeading"
                    width: parent.width - 24
                    text: card.controller.checkHeading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: ViewPrefs.size(13)
                    font.weight: Font.Medium
                    color: parent.tone
                }
            }
            ScrollView {
                visible: card.controller.checkKind === "fix"
                width: parent.width
                height: Math.min(140, fixText.implicitHeight)
                ScrollBar.vertical.policy: ScrollBar.AsNeeded
                TextEdit {
                    id: fixText
                    width: column.width
                    text: card.controller.checkText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.primary
                }
            }
            Text {
                objectName: "checkStale"
                visible: card.controller.checkStale
                width: parent.width
                text: "You changed the message while it was checked. Check it again to get a fix that keeps your changes."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
            Row {
                visible: card.controller.checkKind === "fix"
                anchors.right: parent.right
                spacing: 8
                SoftButton {
                    title: "Keep Mine"
                    onClicked: card.controller.dismissCheck()
                }
                InkButton {
                    objectName: "useFix"
                    title: "Use Fix"
                    enabled: !card.controller.checkStale
                    opacity: enabled ? 1 : 0.45
                    onClicked: card.controller.useFix()
                }
            }
        }
    }
}
