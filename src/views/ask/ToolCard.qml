import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask

// One call an agent made to the mail tools, read like a sentence; opened, the messages it
// found (each opens beside the chat) or the text it returned. Calls made inside it sit
// nested under it, each a card of its own.
Rectangle {
    id: card

    // AskParts::card: symbol, title, detail, countText, spoken, state, live, rows, lines,
    // readId, children.
    property var step
    property bool open: false
    property bool more: false
    readonly property bool running: step.state === 0

    implicitHeight: column.implicitHeight
    radius: 10
    color: Look.card
    border.width: 1
    border.color: Look.line

    Column {
        id: column
        width: parent.width

        AbstractButton {
            id: header
            objectName: "toolHeader"
            width: parent.width
            implicitHeight: Math.max(36, face.implicitHeight + 12)
            enabled: !card.running
            leftPadding: 12
            rightPadding: 12
            Accessible.name: card.step.spoken
            Accessible.description: card.running ? "" : card.open ? "Hides the result" : "Shows the result"
            onClicked: card.open = !card.open
            background: null
            contentItem: Item {
                Row {
                    id: face
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 9
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        symbol: card.step.symbol
                        size: ViewPrefs.size(12.5)
                        color: ContrastText.secondary
                    }
                    Text {
                        id: title
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.step.title
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(13)
                        font.weight: Font.DemiBold
                        color: ContrastText.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, face.width - title.width - trailing.width - 18 - 4 * 9 - 6))
                        text: card.step.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: ViewPrefs.size(13)
                        color: ContrastText.secondary
                    }
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 9
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: card.step.countText !== ""
                        text: card.step.countText
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12)
                        color: ContrastText.secondary
                    }
                    StatusDot {
                        anchors.verticalCenter: parent.verticalCenter
                        outcome: card.step.state
                        live: card.step.live
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        opacity: card.running ? 0 : 1
                        symbol: "chevron.right"
                        size: ViewPrefs.size(10)
                        font.weight: Font.DemiBold
                        color: ContrastText.tertiary
                        rotation: card.open ? 90 : 0
                    }
                }
            }
        }

        Rectangle {
            visible: card.open
            width: parent.width
            height: 1
            color: Look.line
        }

        // The messages found, one line each.
        Column {
            objectName: "toolRows"
            visible: card.open && card.step.rows.length > 0
            width: parent.width
            topPadding: 4
            bottomPadding: 4
            Repeater {
                model: card.open ? card.step.rows : []
                delegate: AbstractButton {
                    id: line
                    required property var modelData
                    objectName: "toolRow"
                    width: parent.width
                    implicitHeight: Math.max(28, sender.implicitHeight + 8)
                    leftPadding: 12
                    rightPadding: 12
                    hoverEnabled: true
                    Accessible.name: modelData.lineLabel
                    Accessible.description: "Opens it beside the chat"
                    onClicked: AskPage.read(modelData.id)
                    background: Rectangle { color: line.hovered ? Look.hover : "transparent" }
                    contentItem: Item {
                        Text {
                            id: sender
                            width: 130
                            anchors.verticalCenter: parent.verticalCenter
                            text: line.modelData.sender
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(12.5)
                            font.weight: Font.DemiBold
                            color: ContrastText.primary
                        }
                        Text {
                            anchors.left: sender.right
                            anchors.leftMargin: 10
                            anchors.right: date.left
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: line.modelData.subject
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(12.5)
                            color: ContrastText.primary
                        }
                        Text {
                            id: date
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: line.modelData.date
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(11.5)
                            color: ContrastText.secondary
                        }
                    }
                }
            }
        }

        // Otherwise the text it returned, made once it shows.
        Loader {
            active: card.open && card.step.rows.length === 0
            visible: active
            x: 12
            width: parent.width - 24
            sourceComponent: Column {
                objectName: "toolText"
                readonly property var shownLines: AskPage.shownLines(card.step.lines, card.more)
                topPadding: 10
                bottomPadding: 10
                spacing: 6
                TextEdit {
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    text: parent.shownLines.join("\n")
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: ViewPrefs.size(12)
                    color: card.step.state === 2 ? Look.red : ContrastText.secondary
                }
                Button {
                    objectName: "moreLines"
                    visible: card.step.lines.length >= 6
                    flat: true
                    padding: 0
                    text: AskPage.moreTitle(card.step.lines.length, card.more)
                    font.pixelSize: ViewPrefs.size(12)
                    font.weight: Font.Medium
                    onClicked: card.more = !card.more
                }
                Button {
                    objectName: "readIt"
                    visible: card.step.readId !== ""
                    flat: true
                    padding: 0
                    text: "Read it"
                    font.pixelSize: ViewPrefs.size(12)
                    font.weight: Font.Medium
                    onClicked: AskPage.read(card.step.readId)
                }
            }
        }

        // Calls made inside this one.
        Column {
            visible: card.step.children.length > 0
            x: 18
            width: parent.width - 26
            spacing: 6
            bottomPadding: 8
            Repeater {
                model: card.step.children
                delegate: Loader {
                    required property var modelData
                    width: parent.width
                    Component.onCompleted: setSource("ToolCard.qml", { step: modelData })
                }
            }
        }
    }
}
