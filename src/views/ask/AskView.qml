import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask

// The Ask tab: the conversation (a header, the transcript, the question field) and, while
// a message is open, the reader beside it.
Item {
    id: tab
    objectName: "askView"

    readonly property bool readerShown: AskPage.reader.shown
    readonly property real readerWidth: Math.max(360, Math.min(620, 520, width * 0.42))

    Component.onCompleted: AskPage.show()

    Card {
        id: conversation
        objectName: "askConversation"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: reader.visible ? reader.left : parent.right
        anchors.rightMargin: reader.visible ? 16 : 0

        Item {
            anchors.fill: parent

            // The header: the chat's first question, the provider and New chat.
            Item {
                id: header
                width: parent.width
                height: 56
                SymbolIcon {
                    id: icon
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "bubble.left.and.text.bubble.right"
                    size: ViewPrefs.size(15)
                    color: ContrastText.secondary
                }
                Text {
                    id: title
                    objectName: "askTitle"
                    anchors.left: icon.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, header.width - x - provider.implicitWidth - (newChat.visible ? newChat.width + 40 : 24))
                    text: AskPage.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: ViewPrefs.size(15)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    id: provider
                    anchors.left: title.right
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: "· " + AskPage.provider
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(13.5)
                    color: ContrastText.secondary
                }
                SoftButton {
                    id: newChat
                    objectName: "newChat"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    visible: AskPage.hasTurns
                    title: "New chat"
                    symbol: "square.and.pencil"
                    ToolTip.visible: hovered
                    ToolTip.text: "Start over (the chat is kept in Recent)"
                    onClicked: AskPage.newChat()
                }
            }
            Rectangle {
                id: divider
                anchors.top: header.bottom
                width: parent.width
                height: 1
                color: Look.line
            }

            // The transcript: the start page while the chat is empty, then the turns.
            Flickable {
                id: transcript
                objectName: "transcript"
                anchors.top: divider.bottom
                anchors.bottom: field.top
                anchors.bottomMargin: 10
                width: parent.width
                contentHeight: rows.implicitHeight + 44
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: rows
                    y: 22
                    width: Math.min(760, transcript.width - 48)
                    x: (transcript.width - width) / 2
                    spacing: 22

                    EmptyAsk {
                        objectName: "emptyAsk"
                        visible: !AskPage.hasTurns
                        width: parent.width
                    }
                    Repeater {
                        model: AskPage.turns
                        delegate: TurnView {
                            required turnId
                            required question
                            required agent
                            required working
                            required error
                            required footer
                            required parts
                            required note
                            required steps
                            objectName: "turn"
                            width: rows.width
                        }
                    }
                    // The end the transcript follows.
                    Item {
                        id: end
                        objectName: "end"
                        width: 1
                        height: 1
                    }
                }

                // Every change of the turns scrolls to the end: animated unless an answer
                // streams or Reduce Motion is on.
                NumberAnimation {
                    id: follow
                    target: transcript
                    property: "contentY"
                    duration: 200
                    easing.type: Easing.OutQuad
                }
                function toEnd() {
                    const y = Math.max(0, contentHeight - height)
                    follow.stop()
                    if (Look.reduceMotion || AskPage.running) {
                        contentY = y
                    } else {
                        follow.to = y
                        follow.start()
                    }
                }
                // The transcript grows a frame after its turns change; while a change is
                // fresh the growth is followed too. Opening a card scrolls nothing.
                property bool following: false
                Timer {
                    id: fresh
                    interval: 150
                    onTriggered: transcript.following = false
                }
                onContentHeightChanged: if (following) toEnd()
                Connections {
                    target: AskPage
                    function onTurnsChanged() {
                        transcript.following = true
                        fresh.restart()
                        Qt.callLater(transcript.toEnd)
                    }
                }
            }

            Composer {
                id: field
                objectName: "composer"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(800, parent.width - 32)
            }
        }
    }

    AskReader {
        id: reader
        objectName: "askReader"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: tab.readerWidth
        visible: tab.readerShown || opacity > 0
        opacity: tab.readerShown ? 1 : 0
        anchors.rightMargin: tab.readerShown || Look.reduceMotion ? 0 : -40
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        Behavior on anchors.rightMargin { enabled: !Look.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
    }
}
