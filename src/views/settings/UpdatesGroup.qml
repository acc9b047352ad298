import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// Software updates: the two automatic settings, the version and "Check now", over the
// program's one updater (none outside the application).
SettingsGroup {
    id: group

    property QtObject updates: null
    property string version

    title: "Updates"

    SettingRow {
        title: "Check for updates automatically"
        detail: "Once a day. " + (group.updates ? group.updates.lastCheckedText : "Not checked yet") + "."
        DSwitch {
            objectName: "automaticallyChecks"
            label: "Check for updates automatically"
            // A build that cannot check offers no automatic check.
            enabled: group.updates !== null && group.updates.configured
            target: group.updates
            key: "automaticallyChecks"
        }
    }
    SettingRow {
        title: "Download them too"
        detail: "A new version is downloaded and kept only when its signature checks out; installing it is up to you."
        enabled: group.updates !== null && group.updates.automaticallyChecks
        opacity: enabled ? 1 : 0.4
        DSwitch {
            objectName: "automaticallyDownloads"
            label: "Download updates"
            target: group.updates
            key: "automaticallyDownloads"
        }
    }
    SettingRow {
        title: group.version
        detail: "Downloads are checked against the Tidewick signing key, from tidewick.app."
        last: true
        SoftButton {
            objectName: "checkNow"
            title: "Check now"
            symbol: "arrow.down.circle"
            enabled: group.updates !== null && group.updates.canCheck
            onClicked: group.updates.checkNow()
        }
    }
}
