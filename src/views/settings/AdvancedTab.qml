import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings

// The Advanced pane: after archiving, the launcher badge, single keys, updates, and the
// offline copy of mail with its size per account.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs
    property QtObject updates: null

    PaneSettings { id: settings }
    AdvancedPane { id: cache }

    Component.onCompleted: cache.refresh()
    Connections {
        target: tab.prefs
        function onCacheDaysChanged() { cache.pruneAndRefresh() }
    }

    SettingsGroup {
        SettingRow {
            title: "After archiving or deleting"
            detail: "Where you land when the open message leaves the list."
            DMenu {
                objectName: "autoAdvance"
                label: "After archiving or deleting"
                target: settings
                key: "autoAdvance"
                options: [
                    { value: "older", title: "Next older message", icon: { kind: "symbol", name: "arrow.down" } },
                    { value: "newer", title: "Next newer message", icon: { kind: "symbol", name: "arrow.up" } },
                    { value: "list", title: "Back to the list", icon: { kind: "symbol", name: "list.bullet" } }
                ]
            }
        }
        SettingRow {
            title: "Launcher badge"
            DMenu {
                objectName: "dockBadge"
                label: "Launcher badge"
                target: settings
                key: "dockBadge"
                options: [
                    { value: "inbox", title: "Unread in the inbox", icon: { kind: "symbol", name: "tray" } },
                    { value: "priority", title: "Unread important mail", icon: { kind: "symbol", name: "exclamationmark.circle" } },
                    { value: "off", title: "Off", icon: { kind: "symbol", name: "nosign" } }
                ]
            }
        }
        SettingRow {
            title: "Single-key shortcuts"
            detail: "j k e r a s u # ! b act on mail without Ctrl (? lists them all). Menu shortcuts, arrows, Return and esc always work."
            last: true
            DSwitch { objectName: "singleKeys"; label: "Single-key shortcuts"; target: tab.prefs; key: "singleKeys" }
        }
    }

    UpdatesGroup {
        updates: tab.updates
        version: settings.version
    }

    SettingsGroup {
        title: "Offline"
        footer: "Tidewick keeps your recent mail and the messages you open on this computer, so they show instantly and without a connection. Clearing only removes the saved messages: they download again when opened, and the list stays."
        SettingRow {
            title: "Keep opened messages"
            detail: "Older ones are removed from this computer (at most 3,000 are kept either way)."
            last: cache.rows.length === 0
            DMenu {
                objectName: "cacheDays"
                label: "Keep opened messages"
                target: tab.prefs
                key: "cacheDays"
                options: [
                    { value: 0, title: "As long as there's room", icon: { kind: "symbol", name: "internaldrive" } },
                    { value: 30, title: "30 days", icon: { kind: "symbol", name: "calendar" } },
                    { value: 90, title: "90 days", icon: { kind: "symbol", name: "calendar" } },
                    { value: 365, title: "1 year", icon: { kind: "symbol", name: "calendar" } }
                ]
            }
        }
        Repeater {
            model: cache.rows
            SettingRow {
                id: account
                required property var modelData
                required property int index
                objectName: "cache " + modelData.email
                title: modelData.email
                detail: modelData.detail
                last: index === cache.rows.length - 1
                Item {
                    implicitWidth: cache.confirmClear === account.modelData.email ? confirm.implicitWidth : clearButton.implicitWidth
                    implicitHeight: clearButton.implicitHeight
                    SoftButton {
                        id: clearButton
                        objectName: "clearCache"
                        visible: cache.confirmClear !== account.modelData.email
                        title: "Clear cache"
                        symbol: "trash"
                        // Waits for the figures: a count not read yet is no reason to clear.
                        enabled: cache.ready && account.modelData.opened > 0
                        onClicked: cache.confirmClear = account.modelData.email
                    }
                    Row {
                        id: confirm
                        visible: cache.confirmClear === account.modelData.email
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        AbstractButton {
                            objectName: "cancelClear"
                            anchors.verticalCenter: parent.verticalCenter
                            contentItem: Text {
                                text: "Cancel"
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(12.5)
                                font.weight: Font.Medium
                                color: ContrastText.secondary
                            }
                            background: Item {}
                            onClicked: cache.confirmClear = ""
                        }
                        AbstractButton {
                            objectName: "confirmClear"
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 12
                            rightPadding: 12
                            implicitHeight: 26
                            Accessible.name: "Confirm clearing the cache of " + account.modelData.email
                            contentItem: Text {
                                text: "Clear"
                                textFormat: Text.PlainText
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: ViewPrefs.size(12.5)
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            background: Rectangle { radius: height / 2; color: Look.red }
                            onClicked: cache.clear(account.modelData.email)
                        }
                    }
                }
            }
        }
    }
}
