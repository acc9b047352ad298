import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Main

// One button of the rail; a place's button also takes dropped rows.
AbstractButton {
    id: button

    property string symbol
    property bool on: false
    property string help
    property string label
    property string hint
    property bool wide: false
    property string title
    property int count: 0
    property string badge
    property string countText
    // The place a drop goes to; empty for the other buttons.
    property string place

    height: wide ? 38 : 42
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    Accessible.name: label
    Accessible.description: hint
    Accessible.selected: on
    Accessible.role: Accessible.Button

    ToolTip.visible: !wide && hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 600

    background: Rectangle {
        radius: 11
        color: button.on ? Look.card : "transparent"
        border.width: button.on ? 1 : 0
        border.color: Look.line
    }

    contentItem: Item {
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: button.wide ? 11 : (parent.width - 20) / 2
            width: button.wide ? parent.width - 22 : 20
            spacing: 11

            Item {
                width: 20
                height: 20
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: button.symbol
                    size: ViewPrefs.size(15)
                    font.weight: Font.Medium
                    color: button.on ? Look.ink : ContrastText.secondary
                }
                // The narrow form's count badge, up and to the right of the symbol.
                Rectangle {
                    objectName: "badge"
                    visible: !button.wide && button.badge !== ""
                    x: parent.width - width / 2 + 10 - width / 2
                    y: -8
                    height: Math.max(15, badgeText.implicitHeight)
                    width: Math.max(15, badgeText.implicitWidth + 8)
                    radius: height / 2
                    color: Look.ink
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: button.badge
                        font.pixelSize: ViewPrefs.size(9)
                        font.bold: true
                        color: Look.onInk
                    }
                }
            }
            Text {
                visible: button.wide
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - 11 - (countLabel.visible ? countLabel.implicitWidth + 11 : 0)
                text: button.title !== "" ? button.title : button.label
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(14)
                font.weight: button.on ? Font.DemiBold : Font.Medium
                color: button.on ? Look.ink : ContrastText.secondary
            }
            Text {
                id: countLabel
                objectName: "count"
                visible: button.wide && button.count >= 1
                anchors.verticalCenter: parent.verticalCenter
                text: button.countText
                font.pixelSize: ViewPrefs.size(12)
                font.weight: Font.Medium
                color: ContrastText.secondary
            }
        }
    }

    DropArea {
        anchors.fill: parent
        enabled: button.place !== ""
        keys: ["text/plain"]
        onEntered: (drag) => {
            if (button.place === "labels")
                Frame.dragEntersLabels()
        }
        onDropped: (drop) => {
            if (Frame.drop(button.place, drop.text))
                drop.accept()
        }
    }
}
