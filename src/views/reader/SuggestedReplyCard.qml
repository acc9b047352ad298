import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Reader

// An AI-written reply to the open message, offered with "Use".
Rectangle {
    id: card

    property alias messageId: state.messageId

    visible: !state.hidden
    implicitHeight: state.hidden ? 0 : column.implicitHeight + 24
    radius: 12
    color: Qt.rgba(Look.chatgpt.r, Look.chatgpt.g, Look.chatgpt.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(Look.chatgpt.r, Look.chatgpt.g, Look.chatgpt.b, 0.25)

    SuggestedReply { id: state }

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        Row {
            width: parent.width
            spacing: 6
            SymbolIcon {
                id: bubble
                anchors.verticalCenter: parent.verticalCenter
                symbol: Symbol.known("text.bubble") ? "text.bubble" : "bubble.left.and.text.bubble.right"
                size: ViewPrefs.size(12.5)
                color: Look.chatgpt
            }
            Text {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                text: "Suggested reply"
                textFormat: Text.PlainText
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(12.5)
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            Item {
                width: Math.max(0, parent.width - bubble.width - heading.width - (useButton.visible ? useButton.width : 0)
                                - hide.width - 4 * parent.spacing)
                height: 1
            }
            Button {
                id: useButton
                anchors.verticalCenter: parent.verticalCenter
                visible: state.known
                text: "Use"
                highlighted: true
                font.pixelSize: ViewPrefs.size(12.5)
                onClicked: state.use()
            }
            ToolButton {
                id: hide
                anchors.verticalCenter: parent.verticalCenter
                symbol: "xmark"
                label: "Hide suggestion"
                onClicked: state.hidden = true
            }
        }
        TextEdit {
            width: parent.width
            visible: state.known
            text: state.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(13.5)
        }
        Row {
            visible: !state.known && state.loading
            spacing: 8
            Pulse { anchors.verticalCenter: parent.verticalCenter; size: 7; color: Look.blue }
            Text {
                text: state.writing
                textFormat: Text.PlainText
                color: ContrastText.secondary
                font.pixelSize: ViewPrefs.size(13)
            }
        }
        Text {
            visible: !state.known && !state.loading
            text: "Couldn't get a suggestion."
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(13)
        }
    }
}
