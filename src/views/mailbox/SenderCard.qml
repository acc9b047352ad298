import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List as List
import Tidewick.Mailbox

// A side panel about one correspondent: who they are, which accounts they write to, when
// mail last went each way, the recent conversations, and what can be done about them.
// Opening it looks them up on the servers; what that finds shows by itself.
Item {
    id: card

    property string email
    readonly property alias facts: facts

    SenderFacts {
        id: facts
        email: card.email
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth - 36
            x: 18
            y: 18
            spacing: 18

            // ---- header ----
            RowLayout {
                Layout.fillWidth: true
                List.Avatar {
                    Layout.alignment: Qt.AlignTop
                    name: facts.name
                    email: card.email
                    size: 64
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    objectName: "close"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 28
                    implicitHeight: 28
                    hoverEnabled: true
                    Accessible.name: "Close sender card"
                    ToolTip.visible: hovered
                    ToolTip.text: "Close (Esc)"
                    ToolTip.delay: 500
                    onClicked: facts.close()
                    background: Rectangle { radius: 14; color: Look.pill }
                    contentItem: SymbolIcon {
                        symbol: "xmark"
                        size: ViewPrefs.size(11) * 1.3
                        font.weight: Font.Bold
                        color: ContrastText.secondary
                    }
                }
            }

            // ---- identity ----
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "name"
                    Layout.fillWidth: true
                    text: facts.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: ViewPrefs.size(18)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                TextEdit {
                    Layout.fillWidth: true
                    text: card.email
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.secondary
                }
            }

            // ---- buttons ----
            ColumnLayout {
                spacing: 8
                SoftButton {
                    objectName: "compose"
                    visible: facts.canCompose
                    title: "Compose"
                    symbol: "square.and.pencil"
                    onClicked: facts.compose()
                }
                SoftButton {
                    objectName: "searchAll"
                    title: "Search all mail"
                    symbol: "magnifyingglass"
                    onClicked: facts.searchAll()
                }
                SoftButton {
                    objectName: "mute"
                    hoverEnabled: true
                    title: facts.muted ? "Unmute sender" : "Mute sender"
                    symbol: facts.muted ? "bell" : "bell.slash"
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: facts.muted ? "Removes the rule that archives their mail"
                                              : "Adds a rule: new mail from them is archived on arrival"
                    onClicked: facts.toggleMute()
                }
                SoftButton {
                    objectName: "block"
                    hoverEnabled: true
                    title: facts.blocked ? "Unblock sender" : "Block sender"
                    symbol: facts.blocked ? "hand.raised.slash" : "hand.raised"
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: facts.blocked ? "Their new mail comes to the inbox again"
                                                : "Their new mail goes to Trash as it arrives"
                    onClicked: facts.toggleBlock()
                }
            }

            // ---- facts ----
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                Column {
                    spacing: 2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Writes to " + (facts.writesTo.length === 0
                        ? "None of your accounts yet" : facts.writesTo.map(function(a) { return a.label }).join(", "))
                    Text {
                        text: "Writes to"
                        font.pixelSize: ViewPrefs.size(11.5)
                        color: ContrastText.secondary
                    }
                    Text {
                        objectName: "writesToNone"
                        visible: facts.writesTo.length === 0
                        text: "None of your accounts yet"
                        font.pixelSize: ViewPrefs.size(13.5)
                        color: ContrastText.primary
                    }
                    Flow {
                        width: scroller.availableWidth - 36
                        spacing: 6
                        Repeater {
                            model: facts.writesTo
                            Row {
                                required property var modelData
                                spacing: 4
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 7
                                    height: 7
                                    radius: 3.5
                                    color: Look.tint(modelData.tint)
                                }
                                Text {
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: ViewPrefs.size(13.5)
                                    color: ContrastText.primary
                                }
                            }
                        }
                    }
                }
                Column {
                    spacing: 2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Last heard from " + facts.lastHeard
                    Text {
                        text: "Last heard from"
                        font.pixelSize: ViewPrefs.size(11.5)
                        color: ContrastText.secondary
                    }
                    Text {
                        objectName: "lastHeard"
                        text: facts.lastHeard
                        font.pixelSize: ViewPrefs.size(13.5)
                        color: ContrastText.primary
                    }
                }
                Column {
                    spacing: 2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "You last wrote " + facts.lastWrote
                    Text {
                        text: "You last wrote"
                        font.pixelSize: ViewPrefs.size(11.5)
                        color: ContrastText.secondary
                    }
                    Text {
                        objectName: "lastWrote"
                        text: facts.lastWrote
                        font.pixelSize: ViewPrefs.size(13.5)
                        color: ContrastText.primary
                    }
                }
            }

            // ---- recent conversations ----
            ColumnLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 18
                spacing: 6
                Row {
                    spacing: 8
                    Text {
                        text: "RECENT CONVERSATIONS"
                        font.pixelSize: ViewPrefs.size(11.5)
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.6
                        color: ContrastText.secondary
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Pulse {
                        objectName: "searching"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: facts.searching
                        size: 7
                    }
                }
                Text {
                    objectName: "nothingYet"
                    visible: facts.conversations.length === 0 && !facts.searching
                    text: "Nothing yet"
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.secondary
                }
                Repeater {
                    objectName: "conversations"
                    model: facts.conversations
                    AbstractButton {
                        id: conversation
                        required property var modelData
                        Layout.fillWidth: true
                        padding: 10
                        Accessible.name: modelData.spoken
                        Accessible.description: "Opens the conversation"
                        onClicked: facts.reveal(modelData.key)
                        background: Rectangle {
                            radius: 10
                            color: Look.pill
                            opacity: 0.6
                        }
                        contentItem: Column {
                            spacing: 3
                            RowLayout {
                                width: parent.width
                                spacing: 8
                                Text {
                                    objectName: "subject"
                                    Layout.fillWidth: true
                                    text: conversation.modelData.subject
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: ViewPrefs.size(13.5)
                                    font.weight: Font.Medium
                                    color: ContrastText.primary
                                }
                                Text {
                                    Layout.leftMargin: 6
                                    text: conversation.modelData.date
                                    textFormat: Text.PlainText
                                    font.pixelSize: ViewPrefs.size(12)
                                    color: ContrastText.secondary
                                }
                            }
                            Text {
                                width: parent.width
                                text: conversation.modelData.snippet
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                font.pixelSize: ViewPrefs.size(12.5)
                                color: ContrastText.secondary
                            }
                        }
                    }
                }
            }
        }
    }
}
