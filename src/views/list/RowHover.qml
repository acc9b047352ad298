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

    function labelOf(action) {
        switch (action) {
        case "archive": return "Archive"
        case "trash": return "Move to Trash"
        case "read": return hover.unread ? "Mark read" : "Mark unread"
        default: return hover.starred ? "Unstar" : "Star"
        }
    }

    function symbolOf(action) {
        switch (action) {
        case "archive": return "archivebox"
        case "trash": return "trash"
        case "read": return hover.unread ? "envelope.open" : "envelope.badge"
        default: return hover.starred ? "star.fill" : "star"
        }
    }

    // Made while the pointer is over the row only: a row scrolled past never builds its
    // buttons.
    Loader {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 10
        anchors.rightMargin: 14
        active: pointer.hovered
        sourceComponent: Item {
            implicitWidth: pill.width
            implicitHeight: pill.height

            // The pill's soft shadow: black at a tenth, one point down.
            Rectangle {
                y: 1
                width: pill.width
                height: pill.height
                radius: pill.radius
                color: Qt.rgba(0, 0, 0, 0.1)
            }

            Rectangle {
                id: pill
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
                        // Fixed: a model that followed the row's marks would make the
                        // buttons anew whenever a reused row shows another message.
                        model: [
                            { action: "archive" },
                            { action: "trash" },
                            { action: "read" },
                            { action: "star" }
                        ]
                        delegate: HoverButton {
                            required property var modelData
                            symbol: hover.symbolOf(modelData.action)
                            label: hover.labelOf(modelData.action)
                            onActivated: MailList.rowAction(hover.messageId, modelData.action)
                        }
                    }
                }
            }
        }
    }
}
