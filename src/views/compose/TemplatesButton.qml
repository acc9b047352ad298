import QtQuick
import QtQuick.Controls
import Tidewick.Compose

// "Templates" in the composer's toolbar: a popover of the saved templates; choosing one
// inserts it into the editor.
AbstractButton {
    id: root

    required property RichController controller
    property bool open: false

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
        color: palette.alternateBase
        border.width: 1
        border.color: root.open ? Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.35) : palette.mid
    }
    contentItem: Row {
        id: face
        spacing: 6
        leftPadding: 11
        Text { text: "doc.text"; font.pixelSize: 12; color: palette.text; anchors.verticalCenter: parent.verticalCenter }
        Text { text: "Templates"; font.pixelSize: 13; font.weight: Font.Medium; color: palette.text; anchors.verticalCenter: parent.verticalCenter }
    }

    Popup {
        id: popover
        objectName: "templatesPopover"
        visible: root.open
        y: -height - 4
        padding: 6
        onClosed: root.open = false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        contentItem: Column {
            spacing: 2
            width: Math.max(240, implicitWidth)
            Text {
                visible: choices.rows.length === 0
                text: "No templates yet"
                font.pixelSize: 13
                font.weight: Font.Medium
                leftPadding: 10
                rightPadding: 10
                topPadding: 6
            }
            Repeater {
                model: choices.rows
                delegate: ItemDelegate {
                    required property var modelData
                    width: 240
                    height: 34
                    text: modelData.title
                    onClicked: {
                        root.open = false
                        choices.choose(modelData.id, root.controller)
                    }
                }
            }
            ItemDelegate {
                width: 240
                height: 34
                text: "Edit templates…"
                onClicked: {
                    root.open = false
                    choices.editTemplates()
                }
            }
        }
    }
}
