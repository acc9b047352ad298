import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// One clickable drawing of the window with the reader right of the list, below it, or
// not at all.
AbstractButton {
    id: thumb

    property string pane: "right"
    property bool on: false

    readonly property string caption: pane === "right" ? "Right of the list"
                                      : pane === "below" ? "Below the list" : "No reading pane"

    padding: 0
    // The caption may be wider than the drawing at a large text size.
    implicitWidth: Math.max(150, captionText.implicitWidth)
    implicitHeight: picture.height + 8 + captionText.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: caption
    Accessible.selected: on

    component Bar: Rectangle { radius: 1.5; height: 3 }

    // A miniature message list of `lines` rows.
    component List: Rectangle {
        property int lines: 5
        radius: 4
        color: Look.card
        border.width: 1
        border.color: Look.line
        Column {
            x: 5; y: 5
            width: parent.width - 10
            spacing: 5
            Repeater {
                model: parent.parent.lines
                Row {
                    required property int index
                    width: parent.width
                    spacing: 4
                    Rectangle {
                        width: 6; height: 6; radius: 3
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.25)
                    }
                    Bar {
                        width: parent.width - 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, index === 0 ? 0.55 : 0.25)
                    }
                }
            }
        }
    }

    // A miniature reader.
    component Message: Rectangle {
        radius: 4
        color: Look.card
        border.width: 1
        border.color: Look.line
        clip: true
        Column {
            x: 5; y: 5
            width: parent.width - 10
            spacing: 4
            Rectangle { width: Math.min(34, parent.width); height: 4; radius: 1.5; color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.55) }
            Bar { width: parent.width; color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.2) }
            Bar { width: parent.width; color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.2) }
            Bar { width: Math.max(0, parent.width - 14); color: Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.2) }
        }
    }

    contentItem: Item {
        Rectangle {
            id: picture
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            height: 96
            radius: 10
            color: Look.canvas
            border.width: thumb.on ? 2 : 1
            border.color: thumb.on ? Look.ink : Look.line

            Item {
                id: drawing
                anchors.fill: parent
                anchors.margins: 8
                Row {
                    visible: thumb.pane === "right"
                    anchors.fill: parent
                    spacing: 4
                    List { lines: 5; width: 52; height: parent.height }
                    Message { width: parent.width - 56; height: parent.height }
                }
                Column {
                    visible: thumb.pane === "below"
                    anchors.fill: parent
                    spacing: 4
                    List { lines: 3; width: parent.width; height: 34 }
                    Message { width: parent.width; height: parent.height - 38 }
                }
                List {
                    visible: thumb.pane === "none"
                    lines: 7
                    anchors.fill: parent
                }
            }

            // The badge of the chosen drawing.
            Rectangle {
                objectName: "badge"
                visible: thumb.on
                x: parent.width - width + 6
                y: -6
                width: badge.implicitWidth
                height: width
                radius: width / 2
                color: Look.card
                SymbolIcon {
                    id: badge
                    anchors.centerIn: parent
                    symbol: "checkmark.circle.fill"
                    size: ViewPrefs.size(15)
                    color: Look.ink
                }
            }
        }
        Text {
            id: captionText
            anchors.top: picture.bottom
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            text: thumb.caption
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            font.weight: thumb.on ? Font.DemiBold : Font.Normal
            color: thumb.on ? Look.ink : ContrastText.secondary
        }
    }
    background: Item {}
}
