import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.List as List
import Tidewick.Reader

// The open message's subject (when the card shows no title above), sender, Cc and date.
Column {
    id: header

    property bool showSubject: true
    readonly property var mail: Reader.header

    spacing: 14

    TextEdit {
        width: parent.width
        visible: header.showSubject
        text: header.mail.subject ?? ""
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: ContrastText.primary
        font.pixelSize: ViewPrefs.size(22)
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Item {
        width: parent.width
        height: Math.max(sender.implicitHeight, date.implicitHeight)

        AbstractButton {
            id: sender
            objectName: "sender"
            anchors.verticalCenter: parent.verticalCenter
            // The texts take what they need, up to the room the date leaves.
            readonly property real textWidth: Math.max(0, Math.min(Math.max(nameText.implicitWidth, addressText.implicitWidth,
                                                                             ccLine.visible ? ccLine.implicitWidth : 0),
                                                                    parent.width - date.implicitWidth - 12 - 52))
            width: 52 + textWidth
            implicitWidth: width
            implicitHeight: senderRow.implicitHeight
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: "Show who this is"
            ToolTip.delay: 500
            Accessible.name: header.mail.accessible ?? ""
            Accessible.description: "Shows the sender card"
            onClicked: Reader.clickSender()

            contentItem: Row {
                id: senderRow
                spacing: 12
                List.Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 40
                    name: header.mail.avatarName ?? ""
                    email: header.mail.email ?? ""
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: sender.textWidth
                    spacing: 2
                    Text {
                        id: nameText
                        width: parent.width
                        text: header.mail.name ?? ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ContrastText.primary
                        font.pixelSize: ViewPrefs.size(14.5)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        id: addressText
                        width: parent.width
                        text: header.mail.email ?? ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ContrastText.secondary
                        font.pixelSize: ViewPrefs.size(12.5)
                    }
                    Text {
                        id: ccLine
                        objectName: "ccLine"
                        width: parent.width
                        visible: text !== ""
                        text: header.mail.cc ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: ContrastText.secondary
                        font.pixelSize: ViewPrefs.size(12.5)
                        HoverHandler { id: ccHover }
                        ToolTip.visible: ccHover.hovered
                        ToolTip.text: header.mail.ccRaw ?? ""
                    }
                }
            }
        }

        Text {
            id: date
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: header.mail.date ?? ""
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(12.5)
        }
    }
}
