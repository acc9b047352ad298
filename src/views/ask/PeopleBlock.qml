import QtQuick
import Tidewick.Kit
import Tidewick.Ask
import Tidewick.List

// People an answer names: avatar, name and address with how many cached emails came from
// them, and buttons to write to them or show their mail.
Rectangle {
    id: block

    // AskParts::part of people: people (title, name, email, line, label).
    property var people

    implicitHeight: column.implicitHeight
    radius: 12
    color: Look.card
    border.width: 1
    border.color: Look.line

    Column {
        id: column
        width: parent.width

        Repeater {
            model: block.people
            delegate: Column {
                id: person
                required property var modelData
                required property int index
                width: column.width

                Rectangle {
                    visible: person.index > 0
                    width: parent.width
                    height: 1
                    color: Look.line
                }
                Item {
                    width: parent.width
                    implicitHeight: Math.max(30, texts.implicitHeight, compose.implicitHeight) + 20
                    Accessible.role: Accessible.Grouping
                    Accessible.name: person.modelData.label

                    Avatar {
                        id: avatar
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: person.modelData.title
                        email: person.modelData.email
                        size: 30
                    }
                    Column {
                        id: texts
                        anchors.left: avatar.right
                        anchors.leftMargin: 12
                        anchors.right: compose.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: person.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(13.5)
                            font.weight: Font.DemiBold
                            color: ContrastText.primary
                        }
                        Text {
                            width: parent.width
                            text: person.modelData.line
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(12)
                            color: ContrastText.secondary
                        }
                    }
                    SoftButton {
                        id: compose
                        objectName: "compose"
                        anchors.right: theirMail.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Compose"
                        symbol: "square.and.pencil"
                        onClicked: AskPage.compose(person.modelData.email)
                    }
                    SoftButton {
                        id: theirMail
                        objectName: "theirMail"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Show their mail"
                        symbol: "tray"
                        onClicked: AskPage.showTheirMail(person.modelData.email)
                    }
                }
            }
        }
    }
}
