import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List

// One row of the message list: sender (or recipient), subject and snippet, the date or a
// note, and the marks. A pure view of what the list gives it.
Rectangle {
    id: row

    property string messageId
    property string rowName
    property string avatarName
    property string fromEmail
    property string subject
    // The subject, two spaces and the snippet, as the list gives it.
    property string summary
    property string dateText
    property string note
    property string spoken
    property bool unread
    property bool starred
    property bool important
    property bool draft
    property bool followUp
    property bool selected
    property int count: 1
    // The account's colour index, -1 when the row shows none.
    property int tint: -1

    readonly property bool compact: MailList.compact
    readonly property color accountColour: tint >= 0 ? Look.tint(tint) : "transparent"
    readonly property real padding: compact ? 9 : 16

    function size(base) { return base * MailList.scale }

    implicitHeight: content.implicitHeight + 2 * padding
    color: selected ? Look.chosen : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: spoken
    Accessible.selectable: true
    Accessible.selected: selected

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: row.padding
        anchors.bottomMargin: row.padding
        spacing: 16

        Avatar {
            Layout.alignment: Qt.AlignTop
            visible: MailList.showAvatars
            name: row.avatarName
            email: row.fromEmail
            account: row.accountColour
            size: row.compact ? 30 : 38
        }
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 7
            visible: !MailList.showAvatars && row.tint >= 0
            width: 7
            height: 7
            radius: 3.5
            color: row.accountColour
            Accessible.ignored: true
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: row.compact ? 3 : 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                // The name and its marks keep together; the name gives way first.
                Item {
                    id: lead
                    Layout.fillWidth: true
                    implicitHeight: nameRow.implicitHeight
                    Row {
                        id: nameRow
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, lead.width - marks.width - nameRow.spacing)
                            text: row.rowName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: row.size(15.5)
                            font.weight: row.unread ? Font.DemiBold : Font.Medium
                            color: ContrastText.primary
                        }
                        Row {
                            id: marks
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text {
                                visible: row.count > 1
                                text: row.count
                                font.pixelSize: row.size(12)
                                font.weight: Font.Medium
                                color: ContrastText.secondary
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.unread
                                width: 7
                                height: 7
                                radius: 3.5
                                color: Look.blue
                            }
                            SymbolIcon {
                                visible: row.starred
                                symbol: "star.fill"
                                size: row.size(10) * 1.3
                                color: "#f2b705"
                            }
                            SymbolIcon {
                                visible: MailList.importanceMarkers && row.important
                                symbol: "chevron.right.2"
                                size: row.size(9) * 1.3
                                font.bold: true
                                color: "#f28c0f"
                            }
                            Rectangle {
                                visible: row.followUp
                                implicitWidth: followText.implicitWidth + 14
                                implicitHeight: followText.implicitHeight + 4
                                radius: height / 2
                                color: Qt.rgba(0.95, 0.55, 0.06, 0.14)
                                Text {
                                    id: followText
                                    anchors.centerIn: parent
                                    text: "Follow up"
                                    font.pixelSize: row.size(11)
                                    font.weight: Font.DemiBold
                                    color: "#f28c0f"
                                }
                            }
                        }
                    }
                }
                Row {
                    visible: row.note !== ""
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "clock"
                        size: row.size(13)
                        color: ContrastText.secondary
                    }
                    Text {
                        text: row.note
                        textFormat: Text.PlainText
                        font.pixelSize: row.size(13)
                        color: ContrastText.secondary
                    }
                }
                Text {
                    visible: row.note === ""
                    text: row.dateText
                    textFormat: Text.PlainText
                    font.pixelSize: row.size(13.5)
                    color: row.unread ? ContrastText.primary : ContrastText.secondary
                }
            }

            // The subject line. Mail text stays plain text, so the draft mark is a text of
            // its own before it.
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "draftMark"
                    Layout.alignment: Qt.AlignTop
                    // Bound, so the layout hears of a new text size at once.
                    Layout.preferredWidth: implicitWidth
                    visible: row.draft
                    text: "Draft  "
                    font.pixelSize: row.size(14)
                    font.weight: Font.DemiBold
                    color: Look.red
                }
                // Outside the layout, so a reused row lays its text out once, at its width: a
                // layout asks a wrapping text for its unwrapped width as well, which lays the
                // rest of the snippet out again on every row that scrolls in.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: textLine.height
                    Text {
                        id: textLine
                        objectName: "summary"
                        width: parent.width
                        text: MailList.showSnippets ? row.summary : row.subject !== "" ? row.subject + "  " : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: MailList.lines
                        lineHeightMode: Text.FixedHeight
                        // From the size asked for, not read back from the laid-out text, so a
                        // change of the text size sets the line height in the same step as the font.
                        lineHeight: Math.ceil(font.pixelSize * 1.2) + 2
                        font.pixelSize: row.size(14)
                        color: row.unread ? ContrastText.primary : ContrastText.secondary
                    }
                }
            }
        }
    }

    // Above the list's click area, so its buttons take their own clicks.
    RowHover {
        z: 1
        anchors.fill: parent
        messageId: row.messageId
        unread: row.unread
        starred: row.starred
    }
}
