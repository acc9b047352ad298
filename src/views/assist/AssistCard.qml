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

    readonly property bool anyShown: state.summaryShown || state.tasksShown

    implicitHeight: anyShown ? column.implicitHeight + 14 : 0
    visible: anyShown

    AssistCardState {
        id: state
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
            visible: state.summaryShown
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
                        enabled: !state.summaryBusy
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
                        onClicked: state.regenerate()
                    }
                }
                WaitingLine {
                    visible: state.summaryBusy
                    text: state.summaryWaiting
                }
                Column {
                    objectName: "summaryBlock"
                    width: parent.width
                    visible: state.bullets.length > 0
                    spacing: 5
                    Repeater {
                        model: state.bullets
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
                        visible: state.waiting !== ""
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
                            text: state.waiting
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
                    text: state.summaryFailure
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
            visible: state.tasksShown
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
                    visible: state.tasksBusy
                    text: state.taskStatus
                }
                Text {
                    objectName: "taskStatus"
                    width: parent.width
                    visible: !state.tasksBusy && text !== ""
                    text: state.taskStatus
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(state.taskStatus.startsWith("Couldn't") ? 12.5 : 13)
                }
                Repeater {
                    model: state.tasks
                    delegate: TaskRow {
                        required property int index
                        required property var modelData
                        objectName: "taskRow-" + index
                        width: parent.width
                        task: modelData
                        onRemind: state.remind(index)
                        onAddEvent: state.addEvent(index)
                    }
                }
            }
        }
    }
}
