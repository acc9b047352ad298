import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Reader

// The open message's attachments: a count line, then tiles that open, save and drag out.
Column {
    id: strip

    // Not "state": inside a tile that name is the tile's own Item.state string.
    property alias files: shelf.files
    readonly property alias shelf: shelf

    spacing: 8

    AttachmentStrip { id: shelf }
    AttachmentPreview { shelf: shelf }

    Text {
        text: shelf.countLine
        textFormat: Text.PlainText
        color: ContrastText.secondary
        font.pixelSize: ViewPrefs.size(12.5)
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Flow {
        id: grid
        width: parent.width
        spacing: 8
        // Adaptive columns of 200 to 280 points (by the text size).
        readonly property real minimum: 200 * ViewPrefs.textScale
        readonly property int columns: Math.max(1, Math.floor((width + spacing) / (minimum + spacing)))
        readonly property real tileWidth: Math.min(280 * ViewPrefs.textScale, (width - (columns - 1) * spacing) / columns)

        Repeater {
            model: shelf.files
            delegate: AbstractButton {
                id: tile
                required property var modelData
                required property int index
                objectName: "attachment-" + index
                width: grid.tileWidth
                implicitHeight: Math.max(52, face.implicitHeight)
                hoverEnabled: true
                readonly property string sizeText: shelf.sizeText(modelData.size)
                Accessible.name: modelData.name + ", " + sizeText
                Accessible.description: "Previews the attachment"
                ToolTip.visible: hovered
                ToolTip.text: "Click to preview · right-click to open or save · drag to a folder"
                ToolTip.delay: 700
                onClicked: shelf.showPreview(index)

                background: Rectangle {
                    radius: 10
                    color: Look.pill
                    border.width: 1
                    border.color: Look.line
                }
                contentItem: Row {
                    id: face
                    leftPadding: 10
                    rightPadding: 10
                    spacing: 10
                    Item {
                        width: 34
                        height: 34
                        anchors.verticalCenter: parent.verticalCenter
                        readonly property string thumb: shelf.thumbs[tile.modelData.id] ?? ""
                        Pulse {
                            anchors.centerIn: parent
                            visible: shelf.busy === tile.modelData.id
                            size: 7
                            color: Look.blue
                        }
                        Image {
                            anchors.fill: parent
                            visible: shelf.busy !== tile.modelData.id && parent.thumb !== ""
                            source: parent.thumb
                            fillMode: Image.PreserveAspectCrop
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: shelf.busy !== tile.modelData.id && parent.thumb === ""
                            symbol: shelf.symbol(tile.index)
                            size: 17
                            color: ContrastText.secondary
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: tile.width - 34 - 30
                        spacing: 1
                        Text {
                            width: parent.width
                            text: tile.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: ContrastText.primary
                            font.pixelSize: ViewPrefs.size(13)
                            font.weight: Font.Medium
                        }
                        Text {
                            text: tile.sizeText
                            textFormat: Text.PlainText
                            color: ContrastText.secondary
                            font.pixelSize: ViewPrefs.size(11.5)
                        }
                    }
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menu.popup()
                }
                DragHandler {
                    id: dragger
                    target: null
                    onActiveChanged: if (active) shelf.drag(tile.index)
                }
                Menu {
                    id: menu
                    MenuItem { text: "Preview"; onTriggered: shelf.showPreview(tile.index) }
                    MenuItem { text: "Open in Default App"; onTriggered: shelf.open(tile.index) }
                    MenuItem { text: "Save to Downloads"; onTriggered: shelf.save(tile.index) }
                }
                Accessible.onPressAction: shelf.showPreview(index)
            }
        }
    }

    Text {
        objectName: "attachmentError"
        width: parent.width
        visible: shelf.error !== ""
        text: shelf.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Look.red
        font.pixelSize: ViewPrefs.size(11)
    }
    // The file no program opened can still be kept.
    Text {
        objectName: "saveUnopened"
        visible: shelf.unopened !== "" && shelf.busy === ""
        text: "Save to Downloads"
        textFormat: Text.PlainText
        color: Look.blue
        font.pixelSize: ViewPrefs.size(11)
        function keep() {
            const at = shelf.files.findIndex(file => file.id === shelf.unopened)
            if (at >= 0)
                shelf.save(at)
        }
        TapHandler { onTapped: parent.keep() }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: keep()
    }
}
