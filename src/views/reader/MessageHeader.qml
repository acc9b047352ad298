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
        id: senderLine
        width: parent.width
        // The texts' own width, and whether they and the date fit side by side; when they do
        // not, the date goes under them rather than cutting the name. Where even the whole
        // width is too little (large text beside the sender card), the name and address wrap.
        // Measured apart from the texts drawn: a wrapped text's implicit width moves as its
        // width does, and the texts' width follows this one (a binding loop while resizing).
        // Measured by unwrapped texts laid out as the drawn ones are, so that the room
        // given and the room the drawn line needs agree to the pixel.
        readonly property real textNatural: Math.ceil(Math.max(nameMetrics.implicitWidth, addressMetrics.implicitWidth,
                                                               ccLine.visible ? ccMetrics.implicitWidth : 0))
        component Measure: Text {
            visible: false
            textFormat: Text.PlainText
        }
        Measure { id: nameMetrics; font: nameText.font; text: nameText.text }
        Measure { id: addressMetrics; font: addressText.font; text: addressText.text }
        Measure { id: ccMetrics; font: ccLine.font; text: ccLine.text }
        readonly property bool stacked: Kit.firstFit([52 + textNatural + 12 + date.implicitWidth, 0], width) === 1
        height: stacked ? sender.implicitHeight + 4 + date.implicitHeight : Math.max(sender.implicitHeight, date.implicitHeight)

        AbstractButton {
            id: sender
            objectName: "sender"
            y: senderLine.stacked ? 0 : (parent.height - height) / 2
            // The texts take what they need, up to the room the date leaves beside them.
            readonly property real textWidth: Math.max(0, Math.min(senderLine.textNatural,
                                                                    parent.width - 52 - (senderLine.stacked ? 0 : date.implicitWidth + 12)))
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
                        objectName: "senderName"
                        width: parent.width
                        text: header.mail.name ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: ContrastText.primary
                        font.pixelSize: ViewPrefs.size(14.5)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        id: addressText
                        objectName: "senderAddress"
                        width: parent.width
                        text: header.mail.email ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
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
            objectName: "date"
            x: senderLine.stacked ? 52 : parent.width - width
            y: senderLine.stacked ? sender.height + 4 : (parent.height - height) / 2
            text: header.mail.date ?? ""
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(12.5)
        }
    }
}
