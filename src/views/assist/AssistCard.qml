import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Assist

// The assistant beside an open message: the conversation's summary and the message's
// tasks. AssistCardState decides what shows; without a section the card takes no room.
Item {
    id: card

    property string messageId
    property string html

    readonly property bool anyShown: cardState.summaryShown || cardState.tasksShown

    implicitHeight: anyShown ? column.implicitHeight + 14 : 0
    visible: anyShown

    AssistCardState {
        // Not "state": inside a task row's handlers that name is the row's own state.
        id: cardState
        messageId: card.messageId
        html: card.html
    }

    Column {
        id: column
        x: 26
        width: card.width - 52
        spacing: 10

        AssistPanel {
            objectName: "summarySection"
            width: parent.width
            visible: cardState.summaryShown
            height: visible ? implicitHeight : 0

            Column {
                width: parent.width
                spacing: 8

                PanelHeader {
                    width: parent.width
                    symbol: "text.alignleft"
                    title: "Summary"
                    AbstractButton {
                        objectName: "regenerate"
                        implicitWidth: 24
                        implicitHeight: 22
                        enabled: !cardState.summaryBusy
                        opacity: enabled ? 1 : 0.45
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.text: "Write the summary again"
                        Accessible.name: "Regenerate summary"
                        contentItem: SymbolIcon {
                            symbol: "arrow.clockwise"
                            size: ViewPrefs.size(11.5)
                            color: ContrastText.secondary
                        }
                        background: Item {}
                        onClicked: cardState.regenerate()
                    }
                }
                WaitingLine {
                    visible: cardState.summaryBusy
                    text: cardState.summaryWaiting
                }
                Column {
                    objectName: "summaryBlock"
                    width: parent.width
                    visible: cardState.bullets.length > 0
                    spacing: 5
                    Repeater {
                        model: cardState.bullets
                        delegate: Row {
                            required property string modelData
                            width: parent.width
                            spacing: 8
                            Rectangle {
                                y: bullet.y + bullet.font.pixelSize * 0.55
                                width: 4
                                height: 4
                                radius: 2
                                color: ContrastText.secondary
                                Accessible.ignored: true
                            }
                            TextEdit {
                                id: bullet
                                objectName: "bullet"
                                width: parent.width - 12
                                text: modelData
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                color: ContrastText.primary
                                font.pixelSize: ViewPrefs.size(13.5)
                            }
                        }
                    }
                    Row {
                        visible: cardState.waiting !== ""
                        topPadding: 3
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "hourglass"
                            size: ViewPrefs.size(12.5)
                            color: ContrastText.secondary
                        }
                        TextEdit {
                            objectName: "waitingText"
                            width: column.width - 60
                            text: cardState.waiting
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: ContrastText.secondary
                            font.pixelSize: ViewPrefs.size(12.5)
                            font.weight: Font.Medium
                        }
                    }
                }
                Text {
                    objectName: "summaryFailure"
                    width: parent.width
                    visible: text !== ""
                    text: cardState.summaryFailure
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(12.5)
                }
            }
        }

        AssistPanel {
            objectName: "tasksSection"
            width: parent.width
            visible: cardState.tasksShown
            height: visible ? implicitHeight : 0

            Column {
                width: parent.width
                spacing: 8

                PanelHeader {
                    width: parent.width
                    symbol: "checklist"
                    title: "Tasks"
                }
                WaitingLine {
                    visible: cardState.tasksBusy
                    text: cardState.taskStatus
                }
                Text {
                    objectName: "taskStatus"
                    width: parent.width
                    visible: !cardState.tasksBusy && text !== ""
                    text: cardState.taskStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(cardState.taskStatus.startsWith("Couldn't") ? 12.5 : 13)
                }
                Repeater {
                    model: cardState.tasks
                    delegate: TaskRow {
                        required property int index
                        required property var modelData
                        objectName: "taskRow-" + index
                        width: parent.width
                        task: modelData
                        onRemind: cardState.remind(index)
                        onAddEvent: cardState.addEvent(index)
                    }
                }
            }
        }
    }
}
