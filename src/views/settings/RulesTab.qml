import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The Rules & Blocked pane: rules edited in place and run over the inbox on request, and
// the blocked senders.
SettingsPage {
    id: tab

    property alias prefs: rules.prefs
    // The rule whose deletion awaits confirmation.
    property string confirmDelete: ""

    RulesPane { id: rules }

    // The If and Then column: 36 wide, or as wide as "Then" is at a large text size.
    readonly property real wordColumn: Math.max(36, Math.ceil(widestWord.implicitWidth))
    component Word: Text {
        Layout.preferredWidth: tab.wordColumn
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(13)
        font.weight: Font.DemiBold
        color: ContrastText.primary
    }

    Word {
        id: widestWord
        visible: false
        text: "Then"
    }

    SettingsGroup {
        title: "Rules"
        footer: "Rules run on this computer on new inbox mail as it arrives. Gmail labels apply to Gmail accounts only and are created if missing. Right-click a message › Filter Messages Like This starts one for its sender."
        SettingRow {
            visible: rules.ids.length === 0
            title: "No rules yet"
            detail: "For example: from contains \"newsletter\", then archive."
            last: true
        }
        Repeater {
            model: rules.ids
            Item {
                id: row
                required property string modelData
                required property int index
                readonly property var rule: rules.revision >= 0 ? rules.rule(modelData) : ({})
                objectName: "rule " + index
                width: parent.width
                implicitHeight: lines.implicitHeight + 24
                ColumnLayout {
                    id: lines
                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 10
                    RowLayout {
                        spacing: 8
                        Word { text: "If" }
                        DMenu {
                            objectName: "field"
                            label: "Condition"
                            selection: row.rule.field
                            onChosen: value => rules.setField(row.modelData, value)
                            options: [
                                { value: "from", title: "From contains", icon: { kind: "symbol", name: "person.crop.circle" } },
                                { value: "to", title: "To contains", icon: { kind: "symbol", name: "person.2" } },
                                { value: "subject", title: "Subject contains", icon: { kind: "symbol", name: "text.alignleft" } },
                                { value: "attachment", title: "Has attachment", icon: { kind: "symbol", name: "paperclip" } }
                            ]
                        }
                        PillField {
                            objectName: "text"
                            Layout.fillWidth: true
                            visible: row.rule.field !== "attachment"
                            placeholder: row.rule.field === "subject" ? "invoice" : "name or address"
                            text: row.rule.text !== undefined ? row.rule.text : ""
                            onTextEdited: rules.setText(row.modelData, text)
                        }
                        Item { Layout.fillWidth: row.rule.field === "attachment" }
                        AbstractButton {
                            objectName: "deleteRule"
                            visible: tab.confirmDelete !== row.modelData
                            implicitWidth: 28
                            implicitHeight: 28
                            ToolTip.visible: hovered
                            ToolTip.text: "Delete rule"
                            Accessible.name: "Delete rule"
                            contentItem: SymbolIcon {
                                symbol: "trash"
                                size: ViewPrefs.size(13) * 1.2
                                color: ContrastText.secondary
                            }
                            background: Item {}
                            onClicked: tab.confirmDelete = row.modelData
                        }
                        AbstractButton {
                            visible: tab.confirmDelete === row.modelData
                            contentItem: Text {
                                text: "Cancel"
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(12.5)
                                font.weight: Font.Medium
                                color: ContrastText.secondary
                            }
                            background: Item {}
                            onClicked: tab.confirmDelete = ""
                        }
                        AbstractButton {
                            objectName: "confirmDeleteRule"
                            visible: tab.confirmDelete === row.modelData
                            leftPadding: 12
                            rightPadding: 12
                            implicitHeight: 26
                            Accessible.name: "Confirm deleting this rule"
                            contentItem: Text {
                                text: "Delete"
                                textFormat: Text.PlainText
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: ViewPrefs.size(12.5)
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            background: Rectangle { radius: height / 2; color: Look.red }
                            onClicked: {
                                // The row goes with the rule: forget the confirmation first.
                                const id = row.modelData
                                tab.confirmDelete = ""
                                rules.removeRule(id)
                            }
                        }
                    }
                    RowLayout {
                        spacing: 8
                        Word { text: "Then" }
                        DMenu {
                            objectName: "action"
                            label: "Action"
                            selection: row.rule.action
                            onChosen: value => rules.setAction(row.modelData, value)
                            options: [
                                { value: "archive", title: "Archive", icon: { kind: "symbol", name: "archivebox" } },
                                { value: "read", title: "Mark as read", icon: { kind: "symbol", name: "envelope.open" } },
                                { value: "star", title: "Star", icon: { kind: "symbol", name: "star" } },
                                { value: "category", title: "Move to category", icon: { kind: "symbol", name: "square.stack" } },
                                { value: "label", title: "Apply Gmail label", icon: { kind: "symbol", name: "tag" } }
                            ]
                        }
                        DMenu {
                            objectName: "category"
                            visible: row.rule.action === "category"
                            label: "Category"
                            selection: row.rule.value
                            onChosen: value => rules.setValue(row.modelData, value)
                            options: [
                                { value: "important", title: "Important", icon: { kind: "symbol", name: "exclamationmark.circle" } },
                                { value: "newsletters", title: "Newsletters", icon: { kind: "symbol", name: "newspaper" } },
                                { value: "receipts", title: "Receipts", icon: { kind: "symbol", name: "receipt" } },
                                { value: "other", title: "Other", icon: { kind: "symbol", name: "ellipsis.circle" } }
                            ]
                        }
                        PillField {
                            objectName: "label"
                            visible: row.rule.action === "label"
                            Layout.preferredWidth: 180
                            placeholder: "Label name"
                            text: row.rule.value !== undefined ? row.rule.value : ""
                            onTextEdited: rules.setValue(row.modelData, text)
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
                Rectangle {
                    visible: row.index < rules.ids.length - 1
                    x: 16
                    width: parent.width - 16
                    height: 1
                    anchors.bottom: parent.bottom
                    color: Look.line
                }
            }
        }
    }

    RowLayout {
        width: parent.width
        spacing: 10
        Text {
            objectName: "result"
            visible: rules.result !== ""
            text: rules.result
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }
        Item { Layout.fillWidth: true }
        SoftButton {
            objectName: "runNow"
            title: rules.running ? "Running…" : "Run Now"
            symbol: "play"
            busy: rules.running
            enabled: !rules.running && rules.ids.length > 0
            onClicked: rules.runNow()
        }
        InkButton {
            objectName: "addRule"
            title: "Add Rule"
            symbol: "plus"
            onClicked: rules.addRule()
        }
    }

    BlockedGroup { pane: rules }
}
