import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// The keyboard shortcuts, read only: one group per table group, one row per action with
// its keys on a key cap. The Shortcuts pane and the main window's "?" sheet show it.
SettingsPage {
    id: tab

    Repeater {
        model: ShortcutTable.groups
        SettingsGroup {
            id: group
            required property var modelData
            title: modelData.title
            Repeater {
                model: group.modelData.rows
                SettingRow {
                    id: row
                    required property var modelData
                    required property int index
                    title: modelData.action
                    last: index === group.modelData.rows.length - 1
                    Rectangle {
                        // The key caps keep their size at every text scale.
                        implicitWidth: keys.implicitWidth + 18
                        implicitHeight: keys.implicitHeight + 8
                        radius: 7
                        color: Look.pill
                        border.width: 1
                        border.color: Look.line
                        Text {
                            id: keys
                            anchors.centerIn: parent
                            text: row.modelData.keys
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 13 // 12.5, rounded: pixel sizes are whole
                            font.weight: Font.Medium
                            color: ContrastText.primary
                        }
                    }
                }
            }
        }
    }
}
