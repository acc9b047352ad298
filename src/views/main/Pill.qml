import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Main

// One pill of the pill row: symbol, title and count, as much as its style shows.
AbstractButton {
    id: pill

    enum Style { Full, NoCounts, Icons }

    property string symbol
    property string title
    property int count: 0
    property string countText
    property bool on: false
    property int pillStyle: Pill.Full
    // A help text of the pill's own (Waiting on reply has one).
    property string help
    property string label: title

    height: Math.max(40, implicitContentHeight)
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16

    Accessible.name: label
    Accessible.selected: on

    readonly property string styleHelp: pillStyle === Pill.Full ? ""
        : (count >= 1 ? title + " · " + countText : title)
    ToolTip.visible: hovered && (styleHelp !== "" || help !== "")
    ToolTip.text: styleHelp !== "" ? styleHelp : help
    ToolTip.delay: 600

    background: Rectangle {
        radius: height / 2
        color: pill.on ? Look.pill : "transparent"
    }
    contentItem: Row {
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.symbol
            size: ViewPrefs.size(14)
            color: pill.on ? Look.ink : ContrastText.secondary
        }
        Text {
            visible: pill.pillStyle !== Pill.Icons
            anchors.verticalCenter: parent.verticalCenter
            text: pill.title
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(15)
            font.weight: Font.Medium
            color: pill.on ? Look.ink : ContrastText.secondary
        }
        Text {
            objectName: "count"
            visible: pill.pillStyle === Pill.Full && pill.count >= 1
            anchors.verticalCenter: parent.verticalCenter
            text: pill.countText
            font.pixelSize: ViewPrefs.size(13)
            color: ContrastText.secondary
        }
    }
}
