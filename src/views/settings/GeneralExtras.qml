import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// The General pane's reply and mail-list settings.
Column {
    id: extras

    property QtObject prefs

    width: parent ? parent.width : implicitWidth
    spacing: 24

    SettingsGroup {
        title: "Replying"
        SettingRow {
            title: "Default reply"
            detail: "What r and the reader's Reply button do."
            DMenu {
                objectName: "replyAll"
                label: "Default reply"
                target: extras.prefs
                key: "replyAll"
                options: [
                    { value: false, title: "Reply", icon: { kind: "symbol", name: "arrowshape.turn.up.left" } },
                    { value: true, title: "Reply all", icon: { kind: "symbol", name: "arrowshape.turn.up.left.2" } }
                ]
            }
        }
        SettingRow {
            title: "Send and archive"
            detail: "A button beside Send in a reply: once it has gone, the conversation is archived."
            last: true
            DSwitch { objectName: "sendAndArchive"; label: "Send and archive"; target: extras.prefs; key: "sendAndArchive" }
        }
    }

    SettingsGroup {
        title: "Mail list"
        SettingRow {
            title: "Conversation view"
            detail: "Messages in a thread share one row. Off: each message has its own row, and Archive or Trash acts on that message only."
            DSwitch { objectName: "conversationView"; label: "Conversation view"; target: extras.prefs; key: "conversationView" }
        }
        SettingRow {
            title: "Hover actions"
            detail: "Archive, Trash, Read and Star on a row under the pointer."
            DSwitch { objectName: "hoverActions"; label: "Hover actions"; target: extras.prefs; key: "hoverActions" }
        }
        SettingRow {
            title: "Button labels"
            detail: "The message's toolbar shows a word beside each icon."
            last: true
            DMenu {
                objectName: "buttonLabels"
                label: "Button labels"
                target: extras.prefs
                key: "buttonLabels"
                options: [
                    { value: false, title: "Icons", icon: { kind: "symbol", name: "square.grid.2x2" } },
                    { value: true, title: "Icons and text", icon: { kind: "symbol", name: "textformat" } }
                ]
            }
        }
    }
}
