import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings

// The AI pane: the master switch, the provider of each of the seven jobs, and the
// providers with their readiness; a provider that is not ready opens its set-up in place.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs
    readonly property alias pane: pane

    PaneSettings { id: settings }
    AIPane { id: pane; prefs: settings.prefs }
    Component.onCompleted: pane.refresh()

    SettingsGroup {
        footer: "Sorting sends each new email's sender, subject and snippet; Check with AI sends your draft; a suggested reply, a summary or tasks send the message or conversation; the briefing sends recent inbox senders, subjects and snippets; Ask sends your question, and with ChatGPT or Claude the emails it looks up through Tidewick's read-only mail tools (other providers get the 15 best-matching emails). Subscriptions and API keys send it to that company; a local model keeps it on this computer."
        SettingRow {
            title: "Use AI"
            detail: "Sort the inbox, check drafts and suggest replies."
            last: true
            DSwitch { objectName: "aiEnabled"; label: "Use AI"; target: tab.prefs; key: "aiEnabled" }
        }
    }

    SettingsGroup {
        objectName: "jobsGroup"
        visible: tab.prefs.aiEnabled
        title: "Who does each job"
        footer: "Each job can use a different provider. One that isn't set up yet opens its setup right under the job."
        Repeater {
            model: pane.jobs
            delegate: Column {
                id: job
                required property var modelData
                required property int index
                readonly property string provider: (pane.revision, pane.provider(index))
                readonly property bool opens: (pane.revision, pane.opensPanel(index))
                // Changes only when another provider's panel is due, so a panel keeps its state.
                readonly property string panelFor: opens ? provider : ""

                width: parent.width

                SettingRow {
                    objectName: "job" + job.index
                    title: job.modelData.title
                    detail: job.modelData.detail
                    last: (pane.revision, pane.jobLast(job.index))
                    DMenu {
                        id: menu
                        objectName: "jobMenu" + job.index
                        label: job.modelData.title
                        options: pane.options
                        selection: job.provider
                        onChosen: value => {
                            pane.choose(job.index, value)
                            menu.selection = Qt.binding(() => job.provider)
                        }
                    }
                }
                Loader {
                    id: jobPanel
                    objectName: "jobPanel" + job.index
                    width: parent.width
                    // Takes no room once its panel is gone.
                    height: item ? item.implicitHeight : 0
                    active: false
                    Component.onCompleted: active = job.panelFor !== ""
                    Connections {
                        target: job
                        function onPanelForChanged() {
                            jobPanel.active = false
                            jobPanel.active = job.panelFor !== ""
                        }
                    }
                    sourceComponent: Item {
                        implicitHeight: jobSetup.implicitHeight + 12 + (job.index < 6 ? 1 : 0)
                        ProviderSetup {
                            id: jobSetup
                            objectName: "setup"
                            x: 16
                            width: parent.width - 32
                            provider: job.panelFor
                            prefs: tab.prefs
                            onChanged: pane.refresh()
                        }
                        Rectangle {
                            visible: job.index < 6
                            x: 16
                            width: parent.width - 16
                            height: 1
                            anchors.bottom: parent.bottom
                            color: Look.line
                        }
                    }
                }
            }
        }
    }

    SettingsGroup {
        objectName: "providersGroup"
        visible: tab.prefs.aiEnabled
        title: "Providers"
        Repeater {
            model: pane.providers
            delegate: Column {
                id: providerRow
                required property var modelData
                readonly property bool open: pane.editing === modelData.id
                readonly property bool lastOne: modelData.id === "compatible"

                width: parent.width

                SettingRow {
                    objectName: "provider " + providerRow.modelData.id
                    title: providerRow.modelData.title
                    last: (pane.revision, pane.providerLast(providerRow.modelData.id))
                    Row {
                        spacing: 10
                        StatusPill {
                            objectName: "status " + providerRow.modelData.id
                            anchors.verticalCenter: parent.verticalCenter
                            status: (pane.revision, pane.status(providerRow.modelData.id))
                        }
                        SoftButton {
                            readonly property var face: (pane.revision, pane.button(providerRow.modelData.id))
                            objectName: "edit " + providerRow.modelData.id
                            anchors.verticalCenter: parent.verticalCenter
                            title: face.title
                            symbol: face.symbol
                            Accessible.name: face.spoken
                            onClicked: pane.toggle(providerRow.modelData.id)
                        }
                    }
                }
                Loader {
                    objectName: "providerPanel " + providerRow.modelData.id
                    width: parent.width
                    height: item ? item.implicitHeight : 0
                    active: providerRow.open
                    sourceComponent: Item {
                        implicitHeight: providerSetup.implicitHeight + 12 + (providerRow.lastOne ? 0 : 1)
                        ProviderSetup {
                            id: providerSetup
                            objectName: "setup"
                            x: 16
                            width: parent.width - 32
                            provider: providerRow.modelData.id
                            prefs: tab.prefs
                            onChanged: pane.refresh()
                        }
                        Rectangle {
                            visible: !providerRow.lastOne
                            x: 16
                            width: parent.width - 16
                            height: 1
                            anchors.bottom: parent.bottom
                            color: Look.line
                        }
                    }
                }
            }
        }
    }
}
