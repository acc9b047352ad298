import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Model
import Tidewick.App

// The command palette: type a few letters of a command, choose with the arrows or the
// pointer, run with Return or a click. Made anew at each opening.
Item {
    id: palette
    objectName: "commandPalette"

    width: 520
    height: panel.height
    Accessible.role: Accessible.Dialog
    Accessible.name: "Command palette"

    PaletteList {
        id: list
        onSettingsRequested: tidewick.openSettings()
    }

    MouseArea {
        // Clicks on the panel stay on the panel.
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    // The shadow: black at 20 %, 18 px soft, 8 px down.
    Rectangle {
        anchors.fill: panel
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.2)
        opacity: 0.5
    }

    Rectangle {
        id: panel
        width: parent.width
        height: column.height
        radius: 14
        color: Look.card
        border.width: 1
        border.color: Look.line
        clip: true

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: Math.max(52, field.implicitHeight + 12)
                SymbolIcon {
                    id: mark
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "command"
                    size: ViewPrefs.size(14)
                    color: ContrastText.secondary
                    Accessible.ignored: true
                }
                TextField {
                    id: field
                    objectName: "paletteQuery"
                    x: mark.x + mark.width + 10
                    width: parent.width - x - 16
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: "Type a command"
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    font.pixelSize: ViewPrefs.size(16)
                    focus: true
                    Accessible.name: "Command palette"
                    Accessible.description: "Type to filter. Up and down arrows choose, Return runs, Escape closes."
                    onTextEdited: list.query = text
                    onAccepted: list.runPicked()
                    Keys.onDownPressed: (event) => { list.move(1); event.accepted = true }
                    Keys.onUpPressed: (event) => { list.move(-1); event.accepted = true }
                    Keys.onEscapePressed: (event) => { Mailbox.palette = false; event.accepted = true }
                    // The field would take Ctrl+K for deleting to the end of the line; here it
                    // closes the palette, as the menu command does.
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_K && event.modifiers === Qt.ControlModifier) {
                            Mailbox.palette = false
                            event.accepted = true
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Look.line
            }

            Text {
                visible: list.rows.length === 0
                width: parent.width
                padding: 18
                text: "No matching command"
                font.pixelSize: ViewPrefs.size(13)
                color: ContrastText.secondary
            }

            ListView {
                id: rows
                objectName: "paletteRows"
                visible: list.rows.length > 0
                width: parent.width
                // The margins lie outside contentHeight: without them the last row is cut.
                height: Math.min(360, contentHeight + topMargin + bottomMargin)
                topMargin: 6
                bottomMargin: 6
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: list.rows
                currentIndex: list.pick
                highlightFollowsCurrentItem: false
                ScrollBar.vertical: ScrollBar { policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)

                delegate: AbstractButton {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "paletteRow"
                    width: rows.width
                    height: Math.max(title.implicitHeight, shortcut.implicitHeight) + 16
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.name: modelData.title
                    Accessible.selected: index === list.pick
                    onHoveredChanged: if (hovered) list.pick = index
                    onClicked: list.runAt(index)
                    background: Rectangle {
                        color: row.index === list.pick ? Look.hover : "transparent"
                    }
                    contentItem: Item {
                        Text {
                            id: title
                            x: 16
                            width: parent.width - 32 - shortcut.width - 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: ViewPrefs.size(14)
                            color: ContrastText.primary
                        }
                        Text {
                            id: shortcut
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.shortcut
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(12)
                            color: ContrastText.secondary
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    // The keys go to the query as soon as the palette shows.
    Component.onCompleted: Qt.callLater(field.forceActiveFocus)
}
