import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings

// The Reading & Writing pane: text size, marking read, undo send, signatures and templates.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs
    // The rich editor of signatures and template bodies, handed in by the window.
    property Component richField: null

    PaneSettings { id: settings }

    SettingsGroup {
        title: "Reading"
        SettingRow {
            title: "Text size"
            detail: "Scales the whole app, emails included."
            Row {
                spacing: 10
                Slider {
                    objectName: "textScale"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 180
                    from: 0.85
                    to: 1.4
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: tab.prefs.textScale
                    onMoved: tab.prefs.textScale = Math.round(value * 100) / 100
                    Accessible.name: "Text size"
                }
                // As wide as the widest value at the size in use: a fixed width let the
                // largest spill over the slider's end at the larger sizes.
                TextMetrics {
                    id: widestPercent
                    font.pixelSize: ViewPrefs.size(13)
                    text: settings.largestTextPercent
                }
                Text {
                    objectName: "textPercent"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.ceil(widestPercent.advanceWidth)
                    horizontalAlignment: Text.AlignRight
                    text: settings.textPercent
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.primary
                }
            }
        }
        SettingRow {
            title: "Mark as read"
            last: true
            DMenu {
                objectName: "markReadDelay"
                label: "Mark as read"
                target: tab.prefs
                key: "markReadDelay"
                options: [
                    { value: 0, title: "When opened", icon: { kind: "symbol", name: "envelope.open" } },
                    { value: 2, title: "After 2 seconds", icon: { kind: "symbol", name: "timer" } },
                    { value: 5, title: "After 5 seconds", icon: { kind: "symbol", name: "timer" } },
                    { value: 10, title: "After 10 seconds", icon: { kind: "symbol", name: "timer" } }
                ]
            }
        }
    }

    SettingsGroup {
        title: "Writing"
        SettingRow {
            title: "Undo send"
            detail: "How long you have to take a message back after Send."
            last: true
            DMenu {
                objectName: "undoSendSeconds"
                label: "Undo send"
                target: tab.prefs
                key: "undoSendSeconds"
                options: [{ value: 0, title: "Off, send at once", icon: { kind: "symbol", name: "paperplane" } }].concat(
                    [3, 5, 10, 20, 30, 60].map(s => ({ value: s, title: s === 60 ? "1 minute" : s + " seconds",
                                                       icon: { kind: "symbol", name: "arrow.uturn.backward" } })))
            }
        }
    }

    SettingsGroup {
        title: "Signatures"
        footer: "Added under new messages and replies from that account. Images go out inside the email."
        SettingRow {
            visible: settings.accounts.length === 0
            title: "No accounts yet"
            last: true
        }
        Repeater {
            model: settings.accounts
            Column {
                id: signature
                required property var modelData
                required property int index
                width: parent.width
                Column {
                    x: 16
                    width: parent.width - 32
                    topPadding: 12
                    bottomPadding: 12
                    spacing: 8
                    Text {
                        text: signature.modelData.email
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(13.5)
                        font.weight: Font.Medium
                        color: ContrastText.primary
                    }
                    Loader {
                        width: parent.width
                        active: tab.richField !== null
                        sourceComponent: tab.richField
                        onLoaded: {
                            const email = signature.modelData.email
                            item.width = Qt.binding(() => width)
                            item.editorHeight = 110
                            item.label = "Signature for " + email
                            item.imageAccount = email
                            item.html = settings.signature(email)
                            item.htmlEdited.connect(html => settings.setSignature(email, html))
                        }
                    }
                }
                Rectangle {
                    visible: signature.index < settings.accounts.length - 1
                    x: 16; width: parent.width - 16; height: 1
                    color: Look.line
                }
            }
        }
    }

    TemplatesGroup {
        pane: settings
        richField: tab.richField
    }
}
