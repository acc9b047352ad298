import QtQuick
import Tidewick.Kit
import Tidewick.Ask

// One piece of an answer: prose, cited messages, a table, people or action buttons.
Item {
    id: view

    // AskParts::part: its "kind" and what that kind draws.
    property var part

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: parent.width
        sourceComponent: view.part.kind === "text" ? prose
                       : view.part.kind === "messages" ? messages
                       : view.part.kind === "table" ? table
                       : view.part.kind === "people" ? people
                       : view.part.kind === "actions" ? actions : null
    }

    Component {
        id: prose
        // Our own converter's markup: the answer's text escaped, only inline styles added.
        TextEdit {
            objectName: "prose"
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            text: view.part.html
            font.pixelSize: ViewPrefs.size(14)
            color: ContrastText.primary
            selectionColor: Look.blue
            onLinkActivated: link => AskPage.openLink(link)
            HoverHandler {
                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }
    }
    Component {
        id: messages
        Column {
            spacing: 8
            Repeater {
                model: view.part.cards
                delegate: MessageCard {
                    required property var modelData
                    objectName: "messageCard"
                    width: parent.width
                    mail: modelData
                }
            }
        }
    }
    Component {
        id: table
        Item {
            implicitHeight: block.implicitHeight
            TableBlock {
                id: block
                width: Math.min(parent.width, implicitWidth)
                table: view.part
            }
        }
    }
    Component {
        id: people
        PeopleBlock {
            people: view.part.people
        }
    }
    Component {
        id: actions
        FlowRow {
            spacing: 8
            Repeater {
                model: view.part.buttons
                delegate: SoftButton {
                    required property var modelData
                    objectName: "action-" + modelData.act.kind
                    title: modelData.title
                    symbol: modelData.symbol
                    Accessible.description: modelData.hint
                    onClicked: AskPage.perform(modelData.act)
                }
            }
        }
    }
}
