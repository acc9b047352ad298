import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Time

// "Remind me if no reply": the open draft's follow-up interval. A capsule like the
// composer's other menus; its choices open above it, inside the window.
AbstractButton {
    id: menu

    readonly property var options: [
        { seconds: 0, title: "No reminder", symbol: "bell.slash" },
        { seconds: 86400, title: "Remind in 1 day", symbol: "bell" },
        { seconds: 259200, title: "Remind in 3 days", symbol: "bell" },
        { seconds: 604800, title: "Remind in 1 week", symbol: "bell" }
    ]
    readonly property int current: Math.max(0, options.findIndex(o => o.seconds === TimedMail.draftRemind))
    readonly property alias open: popup.visible

    leftPadding: 12
    rightPadding: 10
    implicitWidth: leftPadding + rightPadding + face.implicitWidth
    implicitHeight: 32
    hoverEnabled: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: "Remind me if no reply"
    Accessible.description: options[current].title
    ToolTip.visible: hovered && !popup.visible
    ToolTip.text: "Remind me if no reply in\u2026"
    ToolTip.delay: 500
    onClicked: popup.visible ? popup.close() : popup.open()

    contentItem: Item {
        implicitWidth: face.implicitWidth
        Row {
            id: face
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: menu.options[menu.current].symbol
                size: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: menu.options[menu.current].title
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: ViewPrefs.size(12.5)
                font.weight: Font.Medium
                color: ContrastText.primary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.up.chevron.down"
                size: ViewPrefs.size(9) * 1.3
                color: ContrastText.secondary
            }
        }
    }
    background: Rectangle {
        radius: height / 2
        color: menu.hovered ? Look.hover : Look.pill
        border.width: 1
        border.color: popup.visible ? Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.35) : Look.line
    }

    Popup {
        id: popup
        objectName: "remindPopup"
        y: -implicitHeight - 6
        margins: 8
        padding: 6
        focus: true
        // A press on the button itself is its toggle, not a press outside.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle { color: Look.card; radius: 10; border.width: 1; border.color: Look.line }
        contentItem: Column {
            id: rows
            spacing: 2
            Repeater {
                model: menu.options
                AbstractButton {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "remind" + index
                    width: Math.max(rows.width, implicitWidth)
                    implicitWidth: leftPadding + rightPadding + rowFace.implicitWidth + 26
                    implicitHeight: 32
                    leftPadding: 10
                    rightPadding: 10
                    hoverEnabled: true
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.title
                    Accessible.selected: index === menu.current
                    onClicked: {
                        TimedMail.draftRemind = modelData.seconds
                        popup.close()
                    }
                    contentItem: Item {
                        Row {
                            id: rowFace
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: row.modelData.symbol
                                size: ViewPrefs.size(12)
                                color: ContrastText.secondary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(13)
                                font.weight: row.index === menu.current ? Font.DemiBold : Font.Normal
                                color: ContrastText.primary
                            }
                        }
                        SymbolIcon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.index === menu.current
                            symbol: "checkmark"
                            size: ViewPrefs.size(12)
                            color: ContrastText.primary
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: row.hovered ? Look.hover : "transparent"
                    }
                }
            }
        }
    }
}
