import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// The Labels pane: per account, which labels or folders the program shows.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs

    PaneSettings { id: settings }
    LabelsPane { id: labels }

    Component.onCompleted: labels.load()

    SettingsGroup {
        visible: labels.groups.length === 0
        SettingRow { title: "No accounts yet"; last: true }
    }

    Repeater {
        model: labels.groups
        SettingsGroup {
            id: account
            required property var modelData
            objectName: "labels " + modelData.email
            title: modelData.email
            footer: modelData.footer
            SettingRow {
                objectName: "labelsState"
                visible: account.modelData.labels.length === 0
                title: labels.loading ? "Loading…" : "No labels"
                last: true
                Pulse {
                    visible: labels.loading
                    size: 7
                }
            }
            Repeater {
                model: account.modelData.labels
                SettingRow {
                    required property var modelData
                    required property int index
                    title: modelData.name
                    last: index === account.modelData.labels.length - 1
                    Row {
                        spacing: 10
                        MenuIconView {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: modelData.icon
                            size: 18
                        }
                        DSwitch {
                            objectName: "show " + modelData.id
                            anchors.verticalCenter: parent.verticalCenter
                            label: "Show " + modelData.name
                            on: settings.revision >= 0 && settings.labelShown(modelData.id)
                            onSwitched: value => settings.setLabelShown(modelData.id, value)
                        }
                    }
                }
            }
        }
    }
}
