import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask
import Tidewick.List
import Tidewick.Reader as Reader

// The email opened beside the chat: Close, Open in Inbox (or All Mail), its headers, its
// body in the message view and its attachments.
Card {
    id: panel

    readonly property var reading: AskPage.reader

    // Another message opened in place of the one shown eases in; the panel's own entrance
    // is the tab's.
    readonly property string openedKey: reading.key
    onOpenedKeyChanged: if (openedKey !== "" && !Look.reduceMotion) switchIn.restart()
    NumberAnimation {
        id: switchIn
        target: scroller
        property: "opacity"
        from: 0
        to: 1
        duration: 180
        easing.type: Easing.OutQuad
    }

    Item {
        anchors.fill: parent

        Item {
            id: bar
            width: parent.width
            height: 50
            AbstractButton {
                id: close
                objectName: "closeReader"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Close"
                Accessible.name: "Close the email"
                onClicked: AskPage.closeReader()
                background: Rectangle {
                    radius: 8
                    color: close.hovered ? Look.hover : "transparent"
                }
                contentItem: SymbolIcon {
                    symbol: "xmark"
                    size: ViewPrefs.size(13)
                    color: ContrastText.secondary
                }
            }
            SoftButton {
                objectName: "openInMailbox"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                title: panel.reading.openTitle
                symbol: "tray"
                Accessible.description: "Leaves Ask and opens this email in the mailbox"
                onClicked: AskPage.openInMailbox()
            }
        }
        Rectangle {
            id: divider
            anchors.top: bar.bottom
            width: parent.width
            height: 1
            color: Look.line
        }

        Flickable {
            id: scroller
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: content.implicitHeight + 36
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                x: 18
                y: 18
                width: scroller.width - 36
                spacing: 14

                TextEdit {
                    objectName: "readerSubject"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    text: panel.reading.subject
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: ViewPrefs.size(18)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item {
                    width: parent.width
                    height: Math.max(34, names.implicitHeight)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: panel.reading.sender + ", " + panel.reading.email + ", " + panel.reading.date
                    Avatar {
                        id: avatar
                        anchors.verticalCenter: parent.verticalCenter
                        name: panel.reading.avatarName
                        email: panel.reading.email
                        size: 34
                    }
                    Column {
                        id: names
                        anchors.left: avatar.right
                        anchors.leftMargin: 10
                        anchors.right: date.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "readerSender"
                            width: parent.width
                            text: panel.reading.sender
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(13.5)
                            font.weight: Font.DemiBold
                            color: ContrastText.primary
                            Accessible.ignored: true
                        }
                        Text {
                            width: parent.width
                            text: panel.reading.email
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(12)
                            color: ContrastText.secondary
                            Accessible.ignored: true
                        }
                    }
                    Text {
                        id: date
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.reading.date
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12)
                        color: ContrastText.secondary
                        Accessible.ignored: true
                    }
                }

                // Loading: the snippet beside a busy dot.
                Row {
                    objectName: "readerLoading"
                    visible: !panel.reading.loaded
                    width: parent.width
                    spacing: 8
                    Pulse {
                        y: 5
                        size: 7
                        color: Look.blue
                    }
                    Text {
                        width: parent.width - 15
                        text: panel.reading.snippet
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: ViewPrefs.size(13)
                        color: ContrastText.secondary
                    }
                }
                Reader.MessageBody {
                    objectName: "readerBody"
                    visible: panel.reading.loaded
                    width: parent.width
                    height: panel.reading.height
                    html: panel.reading.html
                    blockRemote: panel.reading.blockRemote
                    textScale: ViewPrefs.textScale
                    dark: Look.dark
                    scroller: scroller
                    onImplicitHeightChanged: if (implicitHeight > 0 && visible) panel.reading.height = implicitHeight
                }
                Reader.Attachments {
                    visible: panel.reading.loaded && panel.reading.attachments.length > 0
                    width: parent.width
                    files: panel.reading.attachments
                }
            }
        }
    }
}
