import QtQuick
import Tidewick.Kit
import Tidewick.List

// The hover pill over a row's top trailing corner: archive, Trash, read state, star.
// Nothing at all while hover actions are off.
Item {
    id: hover

    property string messageId
    property bool unread
    property bool starred

    visible: MailList.hoverActions

    HoverHandler {
        id: pointer
        enabled: MailList.hoverActions
    }

    // The pill's soft shadow: black at a tenth, one point down.
    Rectangle {
        visible: pill.visible
        x: pill.x
        y: pill.y + 1
        width: pill.width
        height: pill.height
        radius: pill.radius
        color: Qt.rgba(0, 0, 0, 0.1)
    }

    Rectangle {
        id: pill
        visible: pointer.hovered
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 10
        anchors.rightMargin: 14
        width: buttons.implicitWidth + 6
        height: buttons.implicitHeight + 6
        radius: height / 2
        color: Look.card
        border.color: Look.line
        border.width: 1

        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: 2
            Repeater {
                model: [
                    {
                        action: "archive",
                        label: "Archive",
                        symbol: "archivebox"
                    },
                    {
                        action: "trash",
                        label: "Move to Trash",
                        symbol: "trash"
                    },
                    {
                        action: "read",
                        label: hover.unread ? "Mark read" : "Mark unread",
                        symbol: hover.unread ? "envelope.open" : "envelope.badge"
                    },
                    {
                        action: "star",
                        label: hover.starred ? "Unstar" : "Star",
                        symbol: hover.starred ? "star.fill" : "star"
                    }
                ]
                delegate: HoverButton {
                    required property var modelData
                    symbol: modelData.symbol
                    label: modelData.label
                    onActivated: MailList.rowAction(hover.messageId, modelData.action)
                }
            }
        }
    }
}
