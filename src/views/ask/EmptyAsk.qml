import QtQuick
import Tidewick.Kit
import Tidewick.Ask

// The start page of an empty chat: what Ask does, starter questions and the recent chats.
Column {
    id: page

    spacing: 14

    Text {
        text: "Ask your inbox"
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(22)
        font.weight: Font.DemiBold
        color: ContrastText.primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: "Answers come from your cached mail, with the emails they used. Buttons in an answer only act when you click them."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ViewPrefs.size(14)
        color: ContrastText.secondary
    }
    FlowRow {
        objectName: "starters"
        width: parent.width
        spacing: 8
        Repeater {
            model: AskPage.starters
            delegate: StarterChip {
                required property string modelData
                objectName: "starter"
                text: modelData
                onClicked: AskPage.ask(modelData)
            }
        }
    }
    Column {
        visible: AskPage.recent.length > 0
        width: parent.width
        spacing: 4
        topPadding: 6
        Text {
            text: "RECENT"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(11.5)
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
            color: ContrastText.secondary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: AskPage.recent
            delegate: HoverRow {
                id: recent
                required property var modelData
                required property int index
                objectName: "recentChat"
                width: page.width
                Accessible.name: modelData.label
                onClicked: AskPage.pickRecent(index)
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "clock"
                    size: ViewPrefs.size(13)
                    color: ContrastText.secondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 40 - count.implicitWidth
                    text: recent.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: ViewPrefs.size(13.5)
                    color: ContrastText.primary
                }
                Text {
                    id: count
                    anchors.verticalCenter: parent.verticalCenter
                    text: recent.modelData.count
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
            }
        }
    }
}
