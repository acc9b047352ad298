import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The MCP pane: how outside assistants reach this program's `--mcp` server, whether they
// may send, and a test that starts the server as they would.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs
    readonly property alias setup: setup

    PaneSettings { id: settings }
    MCPPane { id: setup }

    Text {
        objectName: "introduction"
        width: parent.width
        text: "Assistants like Claude Code, Codex and Claude Desktop can use your mail through Tidewick: read and search it, archive and star, and write drafts. They send only if you allow it below. It all runs on this computer."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ViewPrefs.size(13.5)
        color: ContrastText.secondary
    }

    SettingsGroup {
        title: "Set up"
        Repeater {
            model: [
                { name: "Claude Code", instruction: "Run this in a terminal:", snippet: setup.claudeCode },
                { name: "Codex", instruction: "Add this to ~/.codex/config.toml:", snippet: setup.codex },
                { name: "Claude Desktop", instruction: "Merge this into ~/.config/Claude/claude_desktop_config.json, then restart Claude:", snippet: setup.claudeDesktop }
            ]
            delegate: Item {
                id: step
                required property var modelData
                required property int index
                readonly property bool last: index === 2

                width: parent.width
                implicitHeight: stepColumn.implicitHeight + 24

                ColumnLayout {
                    id: stepColumn
                    x: 16
                    y: 12
                    width: step.width - 32
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            radius: 11
                            color: Look.ink
                            Accessible.ignored: true
                            Text {
                                anchors.centerIn: parent
                                text: String(step.index + 1)
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(12)
                                font.bold: true
                                color: Look.onInk
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: step.modelData.name
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: ViewPrefs.size(14)
                                font.weight: Font.Medium
                                color: ContrastText.primary
                            }
                            Text {
                                Layout.fillWidth: true
                                text: step.modelData.instruction
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: ViewPrefs.size(12.5)
                                color: ContrastText.secondary
                            }
                        }
                        Item { Layout.preferredWidth: 8 }
                        CopyButton {
                            objectName: "copy " + step.modelData.name
                            title: "Copy"
                            text: step.modelData.snippet
                            button.Accessible.name: "Copy the " + step.modelData.name + " setup"
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.leftMargin: 32
                        implicitHeight: snippet.implicitHeight + 20
                        radius: 10
                        color: Look.pill
                        border.width: 1
                        border.color: Look.line
                        TextEdit {
                            id: snippet
                            objectName: "snippet " + step.modelData.name
                            x: 10
                            y: 10
                            width: parent.width - 20
                            text: step.modelData.snippet
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: "monospace"
                            font.pixelSize: ViewPrefs.size(12)
                            color: ContrastText.primary
                        }
                    }
                }
                Rectangle {
                    visible: !step.last
                    x: 16
                    width: step.width - 16
                    height: 1
                    anchors.bottom: parent.bottom
                    color: Look.line
                }
            }
        }
    }

    SettingsGroup {
        SettingRow {
            title: "Let an assistant do it"
            detail: "A ready-to-paste prompt for Claude Code or Codex: it adds the server and checks it with list_accounts."
            last: true
            CopyButton { objectName: "copyPrompt"; title: "Copy setup prompt"; text: setup.prompt }
        }
    }

    SettingsGroup {
        title: "Permissions"
        SettingRow {
            title: "Let AI tools send mail"
            detail: "Connected assistants can always read and draft; this also lets them send."
            last: true
            DSwitch { objectName: "mcpAllowSend"; label: "Let AI tools send mail"; target: tab.prefs; key: "mcpAllowSend" }
        }
    }

    SettingsGroup {
        SettingRow {
            id: testRow
            objectName: "testRow"
            readonly property color tint: !setup.hasOutcome ? ContrastText.primary : setup.ok ? Look.green : Look.red
            title: "Test the server"
            detail: setup.hasOutcome ? setup.outcome
                                     : "Starts it the way an assistant does and asks which tools it has. No mail is read."
            last: true
            titleColor: tint
            detailColor: setup.hasOutcome ? Qt.rgba(tint.r, tint.g, tint.b, 0.75) : ContrastText.secondary
            SoftButton {
                objectName: "testServer"
                symbol: "bolt.horizontal"
                title: setup.testing ? "Testing…" : "Test"
                busy: setup.testing
                enabled: !setup.testing
                onClicked: setup.runTest()
            }
        }
    }
}
