import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The AI plan's usage window at a glance: the plan's name and a bar of what is left.
// Not a button; it never fetches the figure itself.
Rectangle {
    id: pill

    readonly property alias meter: meter

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 32
    radius: height / 2
    color: Look.pill
    border.width: 1
    border.color: Look.line

    UsageMeter { id: meter }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 9
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "bubble.left.and.text.bubble.right.fill"
            size: ViewPrefs.size(13)
            color: Look.chatgpt
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: meter.planName
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: ViewPrefs.size(12.5)
            font.weight: Font.Medium
            color: ContrastText.primary
        }
        Segments {
            anchors.verticalCenter: parent.verticalCenter
            width: 70
            height: 14
            share: meter.left
            color: Look.chatgpt
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: meter.tooltip
    ToolTip.delay: 500

    Accessible.role: Accessible.Indicator
    Accessible.name: "ChatGPT plan usage"
    Accessible.description: meter.accessibleValue
}
