import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List as List
import Tidewick.Calendar
import Tidewick.Assist

// Above the Inbox: newsletters the user keeps receiving and does not open, each with
// Keep and Unsubscribe (asked once more before it runs), and the card hidden for a week.
// Without a suggestion it takes no room.
Card {
    id: card

    // The address whose unsubscribe waits for confirmation.
    property string confirming

    radius: 12
    visible: AssistViews.unsubscribeShown
    implicitHeight: visible ? column.implicitHeight : 0

    ColumnLayout {
        id: column
        width: card.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.minimumHeight: 46
            spacing: 10
            SymbolIcon {
                symbol: "newspaper"
                size: ViewPrefs.size(14)
                color: ContrastText.secondary
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                text: "Newsletters you don't open"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(15)
                font.weight: Font.Medium
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            AbstractButton {
                objectName: "hideSuggestions"
                implicitWidth: 26
                implicitHeight: 26
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Hide until next week"
                Accessible.name: "Hide unsubscribe suggestions until next week"
                contentItem: SymbolIcon {
                    symbol: "xmark"
                    size: ViewPrefs.size(11)
                    color: ContrastText.secondary
                }
                background: Item {}
                onClicked: AssistViews.hideForWeek()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Look.line
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 2
            Repeater {
                model: AssistViews.unsubscribeRows
                delegate: Item {
                    id: row
                    required property var modelData
                    readonly property bool asking: card.confirming === modelData.email
                    objectName: "sender-" + modelData.email
                    Layout.fillWidth: true
                    implicitHeight: Math.max(44, (asking ? confirm.implicitHeight : normal.implicitHeight))

                    Rectangle {
                        anchors.fill: parent
                        visible: row.asking
                        radius: 10
                        color: Qt.rgba(Look.pill.r, Look.pill.g, Look.pill.b, Look.pill.a * 0.6)
                    }
                    RowLayout {
                        id: normal
                        visible: !row.asking
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 10
                        List.Avatar {
                            name: row.modelData.name
                            email: row.modelData.email
                            size: 28
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: ContrastText.primary
                                font.pixelSize: ViewPrefs.size(13.5)
                                font.weight: Font.Medium
                            }
                            Text {
                                objectName: "counts"
                                Layout.fillWidth: true
                                text: row.modelData.counts
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: ContrastText.secondary
                                font.pixelSize: ViewPrefs.size(12)
                            }
                        }
                        Item { implicitWidth: 6 }
                        TextButton {
                            objectName: "keep"
                            text: "Keep"
                            weight: Font.Medium
                            fontSize: 12.5
                            Accessible.name: row.modelData.keepLabel
                            onClicked: AssistViews.keep(row.modelData.email)
                        }
                        ChoicePill {
                            objectName: "unsubscribe"
                            title: "Unsubscribe"
                            symbol: "xmark.circle"
                            Accessible.name: row.modelData.unsubscribeLabel
                            onClicked: card.confirming = row.modelData.email
                        }
                    }
                    RowLayout {
                        id: confirm
                        visible: row.asking
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 10
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.question
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: ContrastText.primary
                            font.pixelSize: ViewPrefs.size(13)
                            font.weight: Font.Medium
                        }
                        Item { implicitWidth: 6 }
                        TextButton {
                            objectName: "cancel"
                            text: "Cancel"
                            fontSize: 13
                            onClicked: card.confirming = ""
                        }
                        ChoicePill {
                            objectName: "confirmUnsubscribe"
                            title: "Unsubscribe"
                            symbol: "xmark.circle"
                            on: true
                            onClicked: {
                                const email = row.modelData.email
                                card.confirming = ""
                                AssistViews.unsubscribe(email)
                            }
                        }
                    }
                }
            }
        }
    }

    component TextButton: AbstractButton {
        property real fontSize: 13
        property int weight: Font.Normal
        implicitWidth: caption.implicitWidth + 8
        implicitHeight: caption.implicitHeight + 8
        contentItem: Text {
            id: caption
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: parent.text
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(parent.fontSize)
            font.weight: parent.weight
        }
        background: Item {}
    }
}
