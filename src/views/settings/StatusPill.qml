import QtQuick
import Tidewick.Kit

// A provider's readiness as a small coloured label.
Row {
    id: pill

    property string status: "ready"
    readonly property bool ready: status === "ready"
    readonly property string text: ({ ready: "Ready", needsKey: "Needs key", needsURL: "Needs URL", notInstalled: "Not installed" })[status] || ""
    readonly property color tint: ready ? Look.green : Look.tints[1]

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: "Status: " + text

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        symbol: pill.ready ? "checkmark.circle.fill" : "exclamationmark.circle"
        size: ViewPrefs.size(12)
        color: pill.tint
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: pill.text
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12)
        font.weight: Font.Medium
        color: pill.tint
    }
}
