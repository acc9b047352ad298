import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask

// The agent's reasoning: "Thinking" with the latest thoughts while it streams, "Thought"
// with its first line afterwards; a click shows all of it or less.
AbstractButton {
    id: row

    property string thoughts
    property bool live: false
    property bool open: false

    implicitHeight: column.implicitHeight
    Accessible.name: AskPage.thinkingSpoken(thoughts, live)
    Accessible.description: open ? "Shows less" : "Shows all of it"
    onClicked: open = !open
    background: null

    contentItem: Column {
        id: column
        spacing: 4
        Row {
            spacing: 8
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                StatusDot {
                    anchors.centerIn: parent
                    visible: row.live
                    outcome: 0
                    live: true
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: !row.live
                    symbol: "brain"
                    size: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.live ? "Thinking" : "Thought"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.DemiBold
                color: ContrastText.secondary
            }
        }
        Text {
            objectName: "thoughts"
            x: 22
            width: parent.width - 22
            text: AskPage.thinkingPreview(row.thoughts, row.live, row.open)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: row.open ? 100000 : row.live ? 3 : 1
            elide: Text.ElideRight
            font.pixelSize: ViewPrefs.size(13)
            font.italic: true
            color: ContrastText.secondary
        }
    }
}
