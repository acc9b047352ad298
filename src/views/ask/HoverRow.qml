import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask

// A full-width row button that lights up under the pointer; its content sits in a row.
AbstractButton {
    id: row

    default property alias content: inside.data

    implicitHeight: Math.max(34, inside.implicitHeight)
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10

    background: Rectangle {
        radius: 8
        color: row.hovered ? Look.hover : "transparent"
    }
    contentItem: Item {
        Row {
            id: inside
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 10
        }
    }
}
