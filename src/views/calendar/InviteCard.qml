import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Calendar

// The invitation card above a message's body: the date tile and the meeting's details,
// the conflict line, and the answer pills. Invitation decides what shows; the texts of
// the invitation come from outside and are drawn as plain text.
Rectangle {
    id: card

    required property Invitation invitation

    implicitHeight: stack.implicitHeight + 28
    radius: 12
    color: Qt.rgba(Look.pill.r, Look.pill.g, Look.pill.b, 0.55)
    border.width: 1
    border.color: Look.line

    Accessible.role: Accessible.Grouping
    Accessible.name: "Invitation"

    ColumnLayout {
        id: stack
        x: 14
        y: 14
        width: card.width - 28
        spacing: 12

        // The date tile and the details.
        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Rectangle {
                id: dateTile
                objectName: "dateTile"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 46
                implicitHeight: 50
                radius: 10
                color: Look.card
                border.width: 1
                border.color: Look.line
                Accessible.ignored: true
                Column {
                    anchors.centerIn: parent
                    Text {
                        objectName: "tileMonth"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.invitation.month
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(10)
                        font.bold: true
                        color: Look.red
                    }
                    Text {
                        objectName: "tileDay"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.invitation.day
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(20)
                        font.weight: Font.DemiBold
                        color: ContrastText.primary
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "inviteTitle"
                        Layout.fillWidth: true
                        text: card.invitation.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: ViewPrefs.size(15)
                        font.weight: Font.DemiBold
                        color: ContrastText.primary
                    }
                    Rectangle {
                        objectName: "cancelledBadge"
                        visible: card.invitation.cancelled
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: badge.implicitWidth + 14
                        implicitHeight: badge.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(Look.red.r, Look.red.g, Look.red.b, 0.10)
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: "Cancelled"
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(11.5)
                            font.weight: Font.DemiBold
                            color: Look.red
                        }
                    }
                }
                Text {
                    objectName: "inviteTime"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: card.invitation.time
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.secondary
                }
                Detail {
                    objectName: "inviteLocation"
                    symbol: "mappin.and.ellipse"
                    text: card.invitation.location
                    visible: text !== ""
                }
                Detail {
                    objectName: "inviteOrganizer"
                    symbol: "person"
                    text: card.invitation.organizer
                    visible: text !== ""
                }
                Detail {
                    objectName: "inviteRepeats"
                    symbol: "repeat"
                    text: "Repeats"
                    visible: card.invitation.repeats
                }
            }
        }

        // The conflict line.
        Loader {
            id: conflictLine
            objectName: "conflictLine"
            Layout.fillWidth: true
            readonly property string kind: card.invitation.conflictKind
            active: kind !== ""
            visible: active
            sourceComponent: kind === "note" ? accessNote : kind === "ask" ? askButton : conflictLabel
        }

        // The answers and Show in Calendar.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.invitation.answerable
                       ? [{title: "Accept", symbol: "checkmark", value: "ACCEPTED"},
                          {title: "Maybe", symbol: "questionmark", value: "TENTATIVE"},
                          {title: "Decline", symbol: "xmark", value: "DECLINED"}]
                       : []
                delegate: ChoicePill {
                    required property var modelData
                    objectName: "answer-" + modelData.value
                    title: modelData.title
                    symbol: modelData.symbol
                    on: card.invitation.chosen === modelData.value
                    enabled: card.invitation.busy === ""
                    Accessible.name: modelData.title + " invitation"
                    onClicked: card.invitation.answer(modelData.value)
                }
            }
            Pulse {
                objectName: "answerBusy"
                visible: card.invitation.busy !== ""
                size: 7
                color: Look.blue
            }
            Item { Layout.fillWidth: true }
            ChoicePill {
                objectName: "showInCalendar"
                visible: card.invitation.showsCalendar
                title: "Show in Calendar"
                symbol: "calendar"
                ToolTip.visible: hovered
                ToolTip.text: "Opens the Calendar tab on that day"
                onClicked: card.invitation.showInCalendar()
            }
        }
    }

    Component {
        id: accessNote
        CalendarAccessNote {}
    }
    Component {
        id: askButton
        AbstractButton {
            objectName: "checkConflicts"
            implicitWidth: askRow.implicitWidth
            implicitHeight: askRow.implicitHeight
            text: "Check my calendar for conflicts"
            contentItem: Row {
                id: askRow
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "calendar"
                    size: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Check my calendar for conflicts"
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
            }
            background: null
            onClicked: card.invitation.ask()
        }
    }
    Component {
        id: conflictLabel
        RowLayout {
            readonly property bool clear: card.invitation.conflictKind === "clear"
            readonly property color tint: clear ? Look.green : Look.tints[1]
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: parent.clear ? "checkmark.circle" : "exclamationmark.triangle"
                size: ViewPrefs.size(12.5)
                color: parent.tint
            }
            Text {
                objectName: "conflictText"
                Layout.fillWidth: true
                text: parent.clear ? "No conflicts on your calendar" : card.invitation.conflictText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: ViewPrefs.size(12.5)
                color: parent.tint
            }
        }
    }

    // One icon-and-text line of the details; the text can be selected.
    component Detail: RowLayout {
        property string symbol
        property string text
        Layout.fillWidth: true
        spacing: 6
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 14
            horizontalAlignment: Text.AlignHCenter
            symbol: parent.symbol
            size: ViewPrefs.size(11.5)
            color: ContrastText.secondary
            Accessible.ignored: true
        }
        TextEdit {
            objectName: "detailText"
            Layout.fillWidth: true
            text: parent.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }
    }
}
