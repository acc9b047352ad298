import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.List as List
import Tidewick.Assist

// One line of the briefing about one message; pressing it shows the message.
AbstractButton {
    id: row

    // {id, text, name, email, subtitle, label} as AssistViews gives it.
    required property var brief

    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    implicitWidth: leftPadding + rightPadding + line.implicitWidth
    implicitHeight: topPadding + bottomPadding + line.implicitHeight

    Accessible.name: brief.label
    Accessible.description: "Opens the message"

    background: Rectangle {
        radius: 10
        color: row.hovered ? Look.hover : "transparent"
    }

    contentItem: Item {
        implicitWidth: line.implicitWidth
        implicitHeight: line.implicitHeight
        Row {
            id: line
            width: parent.width
            spacing: 10
            List.Avatar {
                anchors.verticalCenter: parent.verticalCenter
                name: row.brief.name
                email: row.brief.email
                size: 28
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: line.width - 28 - chevron.width - 2 * line.spacing
                spacing: 1
                Text {
                    objectName: "briefText"
                    width: parent.width
                    text: row.brief.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: ContrastText.primary
                    font.pixelSize: ViewPrefs.size(13.5)
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: row.brief.subtitle
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(12)
                }
            }
            SymbolIcon {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: ViewPrefs.size(11)
                color: ContrastText.tertiary
                Accessible.ignored: true
            }
        }
    }

    onClicked: AssistViews.openBrief(brief.id)
}
