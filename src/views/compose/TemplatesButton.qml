import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit
import Tidewick.Settings

// "Templates" in the composer's toolbar: a popover of the saved templates; choosing one
// inserts it into the editor.
AbstractButton {
    id: root

    required property RichController controller
    property bool open: false
    // The id of the template row under the pointer ("" none).
    property string hoveredId: ""

    implicitHeight: 28
    implicitWidth: face.implicitWidth + 22
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: "Insert template"
    ToolTip.visible: hovered
    ToolTip.text: "Insert a template (Ctrl+;)"
    ToolTip.delay: 600
    onClicked: open = !open

    Shortcut {
        sequence: "Ctrl+;"
        onActivated: root.open = !root.open
    }

    TemplateChoices { id: choices }

    background: Rectangle {
        radius: height / 2
        color: Look.pill
        border.width: 1
        border.color: root.open ? Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.35) : Look.line
    }
    contentItem: Row {
        id: face
        spacing: 6
        leftPadding: 11
        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "doc.text"; size: ViewPrefs.size(12) }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Templates"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            font.weight: Font.Medium
            color: ContrastText.primary
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.up.chevron.down"
            size: ViewPrefs.size(8)
            font.bold: true
            color: ContrastText.secondary
        }
    }

    Popup {
        id: popover
        objectName: "templatesPopover"
        visible: root.open
        y: -height - 4
        padding: 6
        onClosed: root.open = false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle { radius: 10; color: Look.card; border.width: 1; border.color: Look.line }
        contentItem: Column {
            spacing: 2
            width: Math.max(240, implicitWidth)
            Text {
                visible: choices.rows.length === 0
                text: "No templates yet"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.Medium
                color: ContrastText.primary
                leftPadding: 10
                rightPadding: 10
                topPadding: 6
            }
            Repeater {
                model: choices.rows
                delegate: TemplateRow {
                    required property var modelData
                    rowId: modelData.id
                    symbol: "doc.text"
                    title: modelData.title
                    hovered_: root.hoveredId
                    onEntered: root.hoveredId = rowId
                    onExited: if (root.hoveredId === rowId) root.hoveredId = ""
                    onClicked: {
                        root.open = false
                        choices.choose(rowId, root.controller)
                    }
                }
            }
            TemplateRow {
                rowId: ""
                symbol: "gearshape"
                title: "Edit templates…"
                hovered_: root.hoveredId
                onEntered: root.hoveredId = ""
                onClicked: {
                    root.open = false
                    choices.editTemplates()
                }
            }
        }
    }
}
