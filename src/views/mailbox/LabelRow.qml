import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings as Settings

// One label of the labels card: a click opens its mail; message rows dropped on it move
// there. `label` is the card's entry ({id, name, icon}); `action` runs on a click and
// `dropAction(text)` takes the dropped row keys, answering whether it took them.
Item {
    id: row

    property var label: ({})
    property var action: function() {}
    property var dropAction: null
    readonly property bool hover: button.hovered || drops.containsDrag

    implicitHeight: Math.max(36, face.implicitHeight)

    AbstractButton {
        id: button
        anchors.fill: parent
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        Accessible.name: row.label.name || ""
        Accessible.description: "Shows this label's mail"
        onClicked: row.action()

        background: Rectangle {
            radius: 8
            color: row.hover ? Look.hover : "transparent"
        }

        contentItem: Item {
            Row {
                id: face
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 10
                Settings.MenuIconView {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: row.label.icon || null
                    size: 18
                }
                Text {
                    objectName: "name"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 8 - chevron.width
                    text: row.label.name || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: ViewPrefs.size(14)
                    color: ContrastText.primary
                }
            }
            SymbolIcon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: ViewPrefs.size(10) * 1.3
                font.weight: Font.DemiBold
                color: ContrastText.tertiary
            }
        }
    }

    DropArea {
        id: drops
        anchors.fill: parent
        keys: ["text/plain"]
        onDropped: (drop) => {
            // A drag from another application brings its text; one inside the window
            // carries the row keys on its source.
            let text = drop.hasText ? drop.text : ""
            if (text === "" && drop.source && drop.source.Drag.mimeData)
                text = drop.source.Drag.mimeData["text/plain"] || ""
            if (row.dropAction && row.dropAction(text))
                drop.accept(Qt.MoveAction)
        }
    }
}
