import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Main

// The suggestions under the search field: chips that narrow the search, up to six
// matching messages with the typed words in bold, and the line that runs the full search.
// It keeps no state: the suggestion engine and the mailbox say what it shows.
Item {
    id: dropdown

    implicitWidth: 480
    implicitHeight: column.height
    height: implicitHeight
    Accessible.role: Accessible.List
    Accessible.name: "Search suggestions"

    // The shadow: black at 16 %, 16 px soft, 6 px down.
    Rectangle {
        anchors.fill: panel
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.16)
        opacity: 0.6
    }

    Rectangle {
        id: panel
        width: parent.width
        height: column.height
        radius: 14
        color: Look.card
        border.width: 1
        border.color: Look.line
        clip: true

        Column {
            id: column
            width: parent.width

            // The chip strip, there even without chips.
            Flickable {
                objectName: "chipStrip"
                width: parent.width
                height: chipRow.height + 20
                contentWidth: chipRow.width + 24
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: chipRow
                    x: 12
                    y: 10
                    spacing: 6
                    Repeater {
                        model: Suggest.chipItems
                        delegate: AbstractButton {
                            id: chip
                            required property var modelData
                            required property int index
                            objectName: "chip"
                            height: 26
                            focusPolicy: Qt.NoFocus
                            Accessible.name: "Filter: " + modelData.title
                            Accessible.description: "Adds " + modelData.op + " to the search"
                            onClicked: Suggest.applyChip(index)
                            background: Rectangle {
                                radius: height / 2
                                color: Look.pill
                                border.width: 1
                                border.color: Look.line
                            }
                            contentItem: Row {
                                leftPadding: 10
                                rightPadding: 10
                                spacing: 5
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: chip.modelData.symbol
                                    size: ViewPrefs.size(12)
                                    color: ContrastText.secondary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: chip.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: ViewPrefs.size(12)
                                    font.weight: Font.Medium
                                    color: ContrastText.primary
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                visible: Suggest.rowCount > 0
                width: parent.width
                height: 1
                color: Look.line
            }

            Column {
                visible: Suggest.rowCount > 0
                width: parent.width
                topPadding: 4
                bottomPadding: 4
                Repeater {
                    model: Suggest.rowItems
                    delegate: AbstractButton {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool on: Suggest.pick === index
                        objectName: "suggestRow"
                        width: column.width
                        height: Math.max(44, lines.height + 10)
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        Accessible.name: modelData.label
                        Accessible.description: "Opens the message"
                        Accessible.selected: on
                        onHoveredChanged: if (hovered) Suggest.pick = index
                        onClicked: Suggest.openRowAt(index)
                        background: Rectangle { color: row.on ? Look.hover : "transparent" }
                        contentItem: Item {
                            SymbolIcon {
                                id: envelope
                                x: 14
                                width: 18
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: row.modelData.unread ? "envelope.badge" : "envelope"
                                size: ViewPrefs.size(13)
                                color: ContrastText.secondary
                            }
                            Column {
                                id: lines
                                x: envelope.x + envelope.width + 10
                                width: parent.width - x - 8 - date.width - 14
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 1
                                // Mail text: escaped, with only the matches in bold.
                                Text {
                                    objectName: "suggestSubject"
                                    width: parent.width
                                    text: row.modelData.subject
                                    textFormat: Text.StyledText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: ViewPrefs.size(13.5)
                                    color: ContrastText.primary
                                }
                                Text {
                                    width: parent.width
                                    text: row.modelData.name
                                    textFormat: Text.StyledText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: ViewPrefs.size(12)
                                    color: ContrastText.secondary
                                }
                            }
                            Text {
                                id: date
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.date
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(11.5)
                                color: ContrastText.secondary
                            }
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Look.line
            }

            // The full search.
            AbstractButton {
                id: all
                objectName: "allResults"
                readonly property bool on: Suggest.pick === Suggest.rowCount
                width: parent.width
                height: Math.max(38, allText.implicitHeight + 12)
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                Accessible.name: "All search results for " + Mailbox.search
                Accessible.selected: on
                onHoveredChanged: if (hovered) Suggest.pick = Suggest.rowCount
                onClicked: {
                    Suggest.pick = -1
                    Suggest.submit()
                }
                background: Rectangle { color: all.on ? Look.hover : "transparent" }
                contentItem: Item {
                    SymbolIcon {
                        id: glass
                        x: 14
                        width: 18
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "magnifyingglass"
                        size: ViewPrefs.size(13)
                        color: ContrastText.secondary
                    }
                    Text {
                        id: allText
                        x: glass.x + glass.width + 10
                        width: parent.width - x - 8 - press.width - 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "All search results for \u201c" + Mailbox.search.replace(/^[ \t]+|[ \t]+$/g, "") + "\u201d"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: ViewPrefs.size(13.5)
                        color: ContrastText.primary
                    }
                    Text {
                        id: press
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Press Return"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(11.5)
                        color: ContrastText.tertiary
                    }
                }
            }
        }
    }
}
