import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask
import Tidewick.List

// One cited message: avatar, sender and date, subject, two lines of its snippet; a click
// opens it beside the chat.
AbstractButton {
    id: card

    // AskParts::mail: id, sender, email, subject, snippet, date, tint, label.
    property var mail

    hoverEnabled: true
    padding: 12
    implicitHeight: content.implicitHeight + 24
    Accessible.name: mail.label
    Accessible.description: "Opens it beside the chat"
    onClicked: AskPage.read(mail.id)

    background: Rectangle {
        radius: 12
        color: card.hovered ? Look.hover : Look.card
        border.width: 1
        border.color: Look.line
    }

    contentItem: Row {
        id: content
        spacing: 12
        Avatar {
            name: card.mail.sender
            email: card.mail.email
            account: card.mail.tint >= 0 ? Look.tint(card.mail.tint) : "transparent"
            size: 32
        }
        Column {
            width: parent.width - 44
            spacing: 3
            Item {
                width: parent.width
                height: Math.max(who.implicitHeight, when.implicitHeight)
                Text {
                    id: who
                    width: Math.min(implicitWidth, parent.width - when.implicitWidth - 8)
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.mail.sender
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: ViewPrefs.size(13.5)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                }
                Text {
                    id: when
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.mail.date
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
            }
            Text {
                width: parent.width
                text: card.mail.subject
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(13.5)
                color: ContrastText.primary
            }
            Text {
                width: parent.width
                text: card.mail.snippet
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(12.5)
                color: ContrastText.secondary
            }
        }
    }
}
