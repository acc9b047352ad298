import QtQuick
import Tidewick.Kit

// The rounded container: a card fill, a hairline border inside the edge and a faint
// shadow one pixel down. It adds no padding; the content brings its own.
Item {
    id: card

    default property alias content: holder.data
    property real radius: 16

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        anchors.leftMargin: -1
        anchors.rightMargin: -1
        radius: card.radius + 1
        color: Look.shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: Look.card
    }
    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: Look.line
    }
}
