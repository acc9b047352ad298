import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// The Privacy pane: what reading mail tells the outside world.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs

    PaneSettings { id: settings }

    SettingsGroup {
        footer: "Your mail is cached only on this computer. Passwords and sign-ins live in your keyring. AI sees mail only as Settings › AI says."
        SettingRow {
            title: "Block remote images"
            detail: "Images loaded from the internet can tell the sender you opened their email, and when."
            DSwitch { objectName: "blockRemoteImages"; label: "Block remote images"; target: tab.prefs; key: "blockRemoteImages" }
        }
        SettingRow {
            title: "Block trackers"
            detail: "Removes the invisible pixels that report when you open an email, even when images load."
            DSwitch { objectName: "blockTrackers"; label: "Block trackers"; target: tab.prefs; key: "blockTrackers" }
        }
        SettingRow {
            title: "Show sender logos"
            detail: "Company logos come from Google's site-icon service, which then sees the sender's domain (asked once, then kept on this computer)."
            last: true
            DSwitch { objectName: "senderLogos"; label: "Show sender logos"; target: tab.prefs; key: "senderLogos" }
        }
    }
}
