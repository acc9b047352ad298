import QtQuick
import Tidewick.Kit
import Tidewick.Ask

// One step of an agent's answer: its text as answer blocks, a tool card, or its thinking.
Item {
    id: view

    // A row of AskSteps; `parts` is its AskPartList.
    property string kind
    property var parts
    property var card
    property string thoughts
    property bool live: false

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: parent.width
        sourceComponent: view.kind === "tool" ? tool : view.kind === "thinking" ? thinking : text
    }
    Component {
        id: text
        Column {
            spacing: 10
            // AskPartList: a block that did not change keeps its view.
            Repeater {
                model: view.parts
                delegate: PartView {
                    required part
                    width: parent.width
                }
            }
        }
    }
    Component {
        id: tool
        ToolCard {
            objectName: "toolCard"
            step: view.card
        }
    }
    Component {
        id: thinking
        ThinkingRow {
            objectName: "thinkingRow"
            thoughts: view.thoughts
            live: view.live
        }
    }
}
