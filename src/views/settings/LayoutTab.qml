import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings

// The Inbox & Layout pane: where the reader sits, how rows look, the inbox order, the
// category pills and the appearance.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs

    PaneSettings { id: settings }

    // One round arrow button of a pill row.
    component Arrow: AbstractButton {
        property string symbol
        property string label
        padding: 0
        implicitWidth: 26
        implicitHeight: 26
        opacity: enabled ? 1 : 0.35
        Accessible.role: Accessible.Button
        Accessible.name: label
        contentItem: SymbolIcon {
            symbol: parent.symbol
            size: ViewPrefs.size(11) * 1.3
            font.weight: Font.DemiBold
        }
        background: Rectangle {
            radius: 13
            color: Look.pill
            border.width: 1
            border.color: Look.line
        }
    }

    SettingsGroup {
        title: "Reading pane"
        footer: "With no reading pane, Return or a click opens a message full width; esc goes back to the list where you left it."
        Item {
            width: parent.width
            implicitHeight: thumbs.implicitHeight + 32
            Row {
                id: thumbs
                x: 16
                y: 16
                spacing: 14
                Repeater {
                    model: ["right", "below", "none"]
                    PaneThumb {
                        required property string modelData
                        objectName: "thumb " + modelData
                        pane: modelData
                        on: settings.readingPane === modelData
                        onClicked: settings.readingPane = modelData
                    }
                }
            }
        }
    }

    SettingsGroup {
        title: "List"
        SettingRow {
            title: "Density"
            detail: "Compact rows are shorter, with the subject and snippet on one line."
            DMenu {
                objectName: "density"
                label: "Density"
                target: settings
                key: "density"
                options: [
                    { value: "comfortable", title: "Comfortable", icon: { kind: "symbol", name: "rectangle.grid.1x2" } },
                    { value: "compact", title: "Compact", icon: { kind: "symbol", name: "list.bullet" } }
                ]
            }
        }
        SettingRow {
            title: "Show snippets"
            detail: "The first words of each message under its subject."
            DSwitch { objectName: "showSnippets"; label: "Show snippets"; target: tab.prefs; key: "showSnippets" }
        }
        SettingRow {
            title: "Show sender pictures"
            detail: "Initials or company logos beside each row. Logos themselves are under Privacy."
            DSwitch { objectName: "showAvatars"; label: "Show sender pictures"; target: tab.prefs; key: "showAvatars" }
        }
        SettingRow {
            title: "Importance markers"
            detail: "A small mark on mail Gmail or the AI sorter calls important."
            last: true
            DSwitch { objectName: "importanceMarkers"; label: "Importance markers"; target: tab.prefs; key: "importanceMarkers" }
        }
    }

    SettingsGroup {
        title: "Inbox"
        SettingRow {
            title: "Sort"
            detail: "Other folders stay newest first."
            last: true
            DMenu {
                objectName: "inboxSort"
                label: "Inbox sort"
                target: settings
                key: "inboxSort"
                options: [
                    { value: "newest", title: "Newest first", icon: { kind: "symbol", name: "clock" } },
                    { value: "unread", title: "Unread first", icon: { kind: "symbol", name: "envelope.badge" } },
                    { value: "starred", title: "Starred first", icon: { kind: "symbol", name: "star" } },
                    { value: "important", title: "Important first", icon: { kind: "symbol", name: "exclamationmark.circle" } }
                ]
            }
        }
    }

    SettingsGroup {
        objectName: "pillsGroup"
        visible: settings.sorting
        title: "Category pills"
        footer: "The AI sorter's pills above the inbox. A hidden one's mail still shows under Inbox."
        Repeater {
            model: settings.pills
            SettingRow {
                required property var modelData
                required property int index
                title: modelData.title
                last: index === 3
                Row {
                    spacing: 6
                    Arrow {
                        objectName: "up " + modelData.name
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.up"
                        label: "Move " + modelData.title + " up"
                        enabled: index > 0
                        onClicked: settings.movePill(modelData.name, -1)
                    }
                    Arrow {
                        objectName: "down " + modelData.name
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.down"
                        label: "Move " + modelData.title + " down"
                        enabled: index < 3
                        onClicked: settings.movePill(modelData.name, 1)
                    }
                    DSwitch {
                        objectName: "show " + modelData.name
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Show " + modelData.title
                        on: modelData.shown
                        onSwitched: value => settings.setPillShown(modelData.name, value)
                    }
                }
            }
        }
    }

    SettingsGroup {
        title: "Appearance"
        Repeater {
            model: [
                { theme: "auto", title: "Auto (follows your computer)" },
                { theme: "light", title: "Light" },
                { theme: "dark", title: "Dark" }
            ]
            AbstractButton {
                id: themeRow
                required property var modelData
                required property int index
                readonly property bool chosen: settings.theme === modelData.theme
                objectName: "theme " + modelData.theme
                width: parent.width
                padding: 0
                implicitHeight: face.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Accessible.selected: chosen
                onClicked: settings.theme = modelData.theme
                contentItem: SettingRow {
                    id: face
                    title: themeRow.modelData.title
                    last: themeRow.index === 2
                    SymbolIcon {
                        symbol: themeRow.chosen ? "checkmark.circle.fill" : "circle"
                        size: ViewPrefs.size(17) * 1.2
                        color: themeRow.chosen ? Look.ink : ContrastText.secondary
                    }
                }
                background: Item {}
            }
        }
    }
}
