import QtQuick
import Tidewick.Kit

// A titled group of rows on a rounded card, with an optional footer.
Column {
    id: group

    property string title
    property string footer
    default property alias content: rows.data

    width: parent ? parent.width : implicitWidth
    spacing: 8

    Text {
        visible: group.title !== ""
        leftPadding: 4
        text: group.title.toUpperCase()
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(11.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: ContrastText.secondary
        Accessible.role: Accessible.Heading
        Accessible.name: group.title
    }

    Item {
        width: group.width
        height: rows.implicitHeight
        implicitWidth: rows.implicitWidth
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Look.card
        }
        Column {
            id: rows
            width: parent.width
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: Look.line
        }
    }

    Text {
        visible: group.footer !== ""
        width: group.width
        leftPadding: 4
        rightPadding: 4
        wrapMode: Text.Wrap
        text: group.footer
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12)
        color: ContrastText.secondary
    }
}
