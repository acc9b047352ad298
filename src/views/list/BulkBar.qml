import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List

// In place of the reader while two or more rows are picked: the count and the actions
// that work on all of them.
Item {
    id: bar

    function size(base) { return base * MailList.scale }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, implicitWidth)
        spacing: 18

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "checkmark.circle.fill"
            size: bar.size(34) * 1.3
            color: ContrastText.secondary
        }
        Text {
            objectName: "count"
            Layout.alignment: Qt.AlignHCenter
            text: MailList.pickedCount + " selected"
            font.pixelSize: bar.size(22)
            font.weight: Font.DemiBold
            color: ContrastText.primary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                SoftButton {
                    objectName: "archive"
                    title: "Archive"
                    symbol: "archivebox"
                    ToolTip.text: "Archive (e)"
                    action: function() { MailList.bulk("archive") }
                }
                SoftButton {
                    title: "Trash"
                    symbol: "trash"
                    ToolTip.text: "Move to Trash (#)"
                    action: function() { MailList.bulk("trash") }
                }
                SoftButton {
                    title: MailList.allStarred ? "Unstar" : "Star"
                    symbol: "star"
                    ToolTip.text: "Star (s)"
                    action: function() { MailList.bulk("star") }
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                SoftButton {
                    title: "Mark read"
                    symbol: "envelope.open"
                    action: function() { MailList.bulk("read") }
                }
                SoftButton {
                    title: "Mark unread"
                    symbol: "envelope.badge"
                    action: function() { MailList.bulk("unread") }
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                SoftButton {
                    title: MailList.anySpam ? "Not spam" : "Spam"
                    symbol: MailList.anySpam ? "checkmark.shield" : "xmark.octagon"
                    ToolTip.text: MailList.anySpam ? "" : "Report spam (!)"
                    action: function() { MailList.bulk(MailList.anySpam ? "notSpam" : "spam") }
                }
                SoftButton {
                    objectName: "none"
                    title: "Select none"
                    symbol: "xmark"
                    ToolTip.text: "Select none (Esc)"
                    action: function() { MailList.bulk("none") }
                }
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            visible: MailList.bulkAccount === ""
            text: "Move to\u2026 works on one account's mail at a time."
            font.pixelSize: bar.size(12)
            color: ContrastText.secondary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "e archive \u00b7 # trash \u00b7 ! spam \u00b7 s star \u00b7 u read / unread \u00b7 Esc clears"
            font.pixelSize: bar.size(12)
            color: ContrastText.tertiary
        }
    }
}
