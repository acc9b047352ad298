import QtQuick
import Tidewick.Kit
import Tidewick.Ask

// One question and what its answer has produced so far: the agent's steps with a working
// line and a footer, or the blocks of an answer given in one go; a failure shows Retry.
Column {
    id: turn

    // A row of AskTurns.
    property string turnId
    property string question
    property bool agent: false
    property string working
    property string error
    property string footer
    property var parts: []
    property bool note: false
    property var steps: null

    spacing: 12

    // The question, in an ink bubble at the trailing side.
    Item {
        width: parent.width
        height: bubble.height
        Rectangle {
            id: bubble
            objectName: "questionBubble"
            anchors.right: parent.right
            width: Math.min(asked.implicitWidth + 28, parent.width - 80)
            height: asked.implicitHeight + 20
            radius: 16
            color: Look.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: "You asked: " + turn.question
            TextEdit {
                id: asked
                x: 14
                y: 10
                width: parent.width - 28
                readOnly: true
                selectByMouse: true
                text: turn.question
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: ViewPrefs.size(14)
                color: Look.onInk
                selectionColor: Look.blue
            }
        }
    }

    // The agent's steps; a child step shows inside its parent's card.
    Repeater {
        model: turn.agent ? turn.steps : null
        delegate: StepView {
            required kind
            required parts
            required card
            required live
            required property string text
            width: turn.width
            thoughts: text
        }
    }

    // The blocks of an answer given in one go.
    Repeater {
        model: turn.agent ? [] : turn.parts
        delegate: PartView {
            required property var modelData
            width: turn.width
            part: modelData
        }
    }
    Text {
        objectName: "oneGoNote"
        visible: turn.note
        width: parent.width
        text: "Answered in one go from your cached mail. Step-by-step search needs ChatGPT or Claude in Settings › AI."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ViewPrefs.size(12.5)
        color: ContrastText.secondary
    }

    WorkingLine {
        objectName: "workingLine"
        visible: turn.working !== ""
        text: turn.working
    }

    // The error box: "Stopped." or the failure, with Retry.
    Rectangle {
        objectName: "errorBox"
        visible: turn.error !== ""
        width: parent.width
        height: Math.max(retry.implicitHeight, failure.implicitHeight) + 20
        radius: 12
        color: Look.pill
        border.width: 1
        border.color: Look.line
        SymbolIcon {
            id: warning
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: "exclamationmark.triangle.fill"
            size: ViewPrefs.size(13)
            color: "orange"
        }
        Text {
            id: failure
            anchors.left: warning.right
            anchors.leftMargin: 8
            anchors.right: retry.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: turn.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: ViewPrefs.size(13.5)
            color: ContrastText.primary
        }
        SoftButton {
            id: retry
            objectName: "retry"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            title: "Retry"
            symbol: "arrow.clockwise"
            onClicked: AskPage.retry(turn.turnId)
        }
    }

    Text {
        objectName: "footer"
        visible: turn.footer !== ""
        text: turn.footer
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12)
        color: ContrastText.secondary
    }
}
