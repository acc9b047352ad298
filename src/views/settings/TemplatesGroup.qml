import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The user's reply templates: a name and a rich body each, deleted after a confirmation
// in place, one at a time. Every keystroke stores the whole list.
SettingsGroup {
    id: group

    required property PaneSettings pane
    // The rich editor for the bodies (handed in by the window); none leaves the names only.
    property Component richField: null
    // The template whose deletion awaits confirmation.
    property string confirmDelete: ""

    title: "Templates"
    footer: "In a message, Templates (Ctrl+;) puts one in where the cursor is."

    SettingRow {
        visible: group.pane.templateIds.length === 0
        title: "No templates yet"
        detail: "Save replies you send often."
    }

    Repeater {
        model: group.pane.templateIds
        Column {
            id: entry
            required property string modelData
            readonly property string name: group.pane.revision >= 0 ? group.pane.templateText(modelData, "name") : ""
            width: group.width
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 12
                bottomPadding: 12
                spacing: 8
                RowLayout {
                    width: parent.width
                    spacing: 8
                    PillField {
                        objectName: "templateName"
                        Layout.preferredWidth: 240
                        placeholder: "Name"
                        text: entry.name
                        onTextEdited: group.pane.setTemplateText(entry.modelData, "name", text)
                    }
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        objectName: "deleteTemplate"
                        visible: group.confirmDelete !== entry.modelData
                        symbol: "trash"
                        showsLabel: false
                        help: "Delete " + (entry.name !== "" ? entry.name : "template")
                        label: help
                        onClicked: group.confirmDelete = entry.modelData
                    }
                    Text {
                        visible: group.confirmDelete === entry.modelData
                        text: "Delete this template?"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12.5)
                        color: Look.red
                    }
                    SoftButton {
                        objectName: "confirmDeleteTemplate"
                        visible: group.confirmDelete === entry.modelData
                        title: "Delete"
                        symbol: "trash"
                        onClicked: {
                            const id = entry.modelData
                            group.confirmDelete = ""
                            group.pane.removeTemplate(id)
                        }
                    }
                    SoftButton {
                        objectName: "keepTemplate"
                        visible: group.confirmDelete === entry.modelData
                        title: "Keep"
                        symbol: "xmark"
                        onClicked: group.confirmDelete = ""
                    }
                }
                Loader {
                    width: parent.width
                    active: group.richField !== null
                    sourceComponent: group.richField
                    onLoaded: {
                        item.width = Qt.binding(() => width)
                        item.editorHeight = 120
                        item.label = Qt.binding(() => "Template " + entry.name)
                        item.html = group.pane.templateText(entry.modelData, "html")
                        item.htmlEdited.connect(html => group.pane.setTemplateText(entry.modelData, "html", html))
                    }
                }
            }
            Rectangle { x: 16; width: parent.width - 16; height: 1; color: Look.line }
        }
    }

    Item {
        width: group.width
        implicitHeight: newTemplate.implicitHeight + 24
        SoftButton {
            id: newTemplate
            objectName: "newTemplate"
            x: 16
            y: 12
            title: "New template"
            symbol: "plus"
            onClicked: group.pane.addTemplate()
        }
    }
}
