import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List

// In place of the reader while two or more rows are picked: the count and the actions
// that work on all of them.
Item {
    id: bar

    // The Move to / Label as picker, handed in by the window: its module builds on this one.
    property Component picker: null

    function size(base) { return base * MailList.scale }
    function setUp(picker, labelAs) {
        picker.labelAs = labelAs
        picker.compact = false
        picker.account = Qt.binding(() => MailList.bulkAccount)
        picker.keys = Qt.binding(() => MailList.pickedKeys)
    }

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
                HelpButton {
                    objectName: "archive"
                    title: "Archive"
                    symbol: "archivebox"
                    help: "Archive (e)"
                    onClicked: MailList.bulk("archive")
                }
                HelpButton {
                    title: "Trash"
                    symbol: "trash"
                    help: "Move to Trash (#)"
                    onClicked: MailList.bulk("trash")
                }
                HelpButton {
                    title: MailList.allStarred ? "Unstar" : "Star"
                    symbol: "star"
                    help: "Star (s)"
                    onClicked: MailList.bulk("star")
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                HelpButton {
                    title: "Mark read"
                    symbol: "envelope.open"
                    onClicked: MailList.bulk("read")
                }
                HelpButton {
                    title: "Mark unread"
                    symbol: "envelope.badge"
                    onClicked: MailList.bulk("unread")
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                // Move to for one account's rows; Label as only where that account has labels.
                Loader {
                    objectName: "bulkMoveTo"
                    active: bar.picker !== null && MailList.bulkAccount !== ""
                    visible: active
                    sourceComponent: bar.picker
                    onLoaded: bar.setUp(item, false)
                }
                Loader {
                    objectName: "bulkLabelAs"
                    active: bar.picker !== null && MailList.bulkLabelAs
                    visible: active
                    sourceComponent: bar.picker
                    onLoaded: bar.setUp(item, true)
                }
                HelpButton {
                    title: MailList.anySpam ? "Not spam" : "Spam"
                    symbol: MailList.anySpam ? "checkmark.shield" : "xmark.octagon"
                    help: MailList.anySpam ? "" : "Report spam (!)"
                    onClicked: MailList.bulk(MailList.anySpam ? "notSpam" : "spam")
                }
                HelpButton {
                    objectName: "none"
                    title: "Select none"
                    symbol: "xmark"
                    help: "Select none (Esc)"
                    onClicked: MailList.bulk("none")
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
