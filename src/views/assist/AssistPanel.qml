import QtQuick
import Tidewick.Kit

// The look of an assistant section: its content padded by 12 on a rounded box in the
// pill fill with a hairline border.
Rectangle {
    id: panel

    default property alias content: holder.data

    implicitHeight: holder.childrenRect.height + 24
    radius: 12
    color: Qt.rgba(Look.pill.r, Look.pill.g, Look.pill.b, Look.pill.a * 0.55)
    border.width: 1
    border.color: Look.line

    Item {
        id: holder
        x: 12
        y: 12
        width: panel.width - 24
        height: childrenRect.height
    }
}
