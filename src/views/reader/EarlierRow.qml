import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.List as List
import Tidewick.Reader

// An earlier message of the conversation, collapsed to one line; a click opens it.
AbstractButton {
    id: row

    property var mail: ({})

    leftPadding: 22
    rightPadding: 22
    topPadding: 3
    bottomPadding: 3
    implicitHeight: Math.max(44, line.implicitHeight) + topPadding + bottomPadding
    Accessible.name: mail.accessible ?? ""
    onClicked: Reader.openEarlier(mail.id)

    background: Item {}
    contentItem: Rectangle {
        radius: 10
        color: Qt.rgba(Look.pill.r, Look.pill.g, Look.pill.b, Look.pill.a * 0.6)
        implicitHeight: Math.max(44, line.implicitHeight)

        Row {
            id: line
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            List.Avatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                name: row.mail.avatarName ?? ""
                email: row.mail.email ?? ""
            }
            Text {
                id: who
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, line.width / 3)
                text: row.mail.name ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(13.5)
                font.weight: Font.DemiBold
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: line.width - 28 - who.width - when.width - 3 * line.spacing - 8
                text: row.mail.snippet ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ContrastText.secondary
                font.pixelSize: ViewPrefs.size(13.5)
            }
            Text {
                id: when
                anchors.verticalCenter: parent.verticalCenter
                text: row.mail.date ?? ""
                textFormat: Text.PlainText
                color: ContrastText.secondary
                font.pixelSize: ViewPrefs.size(12)
            }
        }
    }
}
