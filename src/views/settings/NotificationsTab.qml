import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// The Notifications pane: which accounts notify, for what, and a nightly quiet time.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs

    PaneSettings { id: settings }

    SettingsGroup {
        title: "New mail from"
        SettingRow {
            visible: settings.accounts.length === 0
            title: "No accounts yet"
            last: true
        }
        Repeater {
            model: settings.accounts
            SettingRow {
                required property var modelData
                required property int index
                title: modelData.email
                last: index === settings.accounts.length - 1
                DSwitch {
                    objectName: "notify " + modelData.email
                    label: "Notify for " + modelData.email
                    on: settings.revision >= 0 && settings.notifies(modelData.email)
                    onSwitched: value => settings.setNotifies(modelData.email, value)
                }
            }
        }
    }

    SettingsGroup {
        title: "When"
        SettingRow {
            title: "Banners for"
            detail: "Important skips newsletters, receipts and automated senders."
            DMenu {
                objectName: "banners"
                label: "Banners for"
                target: settings
                key: "banners"
                options: [
                    { value: 0, title: "All new mail", icon: { kind: "symbol", name: "bell" } },
                    { value: 1, title: "Only important mail", icon: { kind: "symbol", name: "exclamationmark.circle" } },
                    { value: 2, title: "Off", icon: { kind: "symbol", name: "bell.slash" } }
                ]
            }
        }
        SettingRow {
            title: "Quiet hours"
            detail: "No banners or sounds between these times."
            last: !tab.prefs.quietHours
            DSwitch { objectName: "quietHours"; label: "Quiet hours"; target: tab.prefs; key: "quietHours" }
        }
        SettingRow {
            visible: tab.prefs.quietHours
            title: "From"
            DMenu {
                objectName: "quietStart"
                label: "Quiet from"
                target: tab.prefs
                key: "quietStart"
                options: settings.hourOptions()
            }
        }
        SettingRow {
            visible: tab.prefs.quietHours
            title: "Until"
            last: true
            DMenu {
                objectName: "quietEnd"
                label: "Quiet until"
                target: tab.prefs
                key: "quietEnd"
                options: settings.hourOptions()
            }
        }
    }
}
