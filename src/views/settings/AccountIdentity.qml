import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// Each account's sender name, Reply-To and colour, and the default sending account.
ColumnLayout {
    id: section

    spacing: 16
    visible: identity.rows.length > 0

    IdentityEditor { id: identity }

    SettingsGroup {
        Layout.fillWidth: true
        Layout.topMargin: 8
        title: "Send mail as"
        footer: "Your name goes on the From line of what you send; replies go to the Reply-To address when one is set."
        Repeater {
            model: identity.rows
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: parent ? parent.width : 0
                implicitHeight: lines.implicitHeight + 24 + (last ? 0 : 1)
                readonly property bool last: index === identity.rows.length - 1
                ColumnLayout {
                    id: lines
                    x: 16
                    y: 12
                    width: row.width - 32
                    spacing: 10
                    RowLayout {
                        spacing: 8
                        Rectangle {
                            width: 9; height: 9; radius: 4.5
                            color: Look.tint(row.modelData.tint)
                            Accessible.ignored: true
                        }
                        Text {
                            text: row.modelData.email
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(13.5)
                            font.weight: Font.Medium
                            color: ContrastText.primary
                        }
                        Item { Layout.fillWidth: true }
                        Row {
                            spacing: 5
                            Repeater {
                                model: 8
                                delegate: AbstractButton {
                                    id: swatch
                                    required property int index
                                    readonly property bool current: row.modelData.tint === index
                                    width: 20; height: 20
                                    Accessible.name: "Colour " + (index + 1) + " for " + row.modelData.email
                                    Accessible.selected: current
                                    onClicked: identity.setTint(row.modelData.email, index)
                                    contentItem: Item {
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 14; height: 14; radius: 7
                                            color: Look.tint(swatch.index)
                                        }
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 20; height: 20; radius: 10
                                            color: "transparent"
                                            border.width: swatch.current ? 2 : 0
                                            border.color: Look.ink
                                        }
                                    }
                                }
                            }
                        }
                    }
                    RowLayout {
                        spacing: 8
                        PillField {
                            Layout.fillWidth: true
                            placeholder: "Your name"
                            text: identity.name(row.modelData.email)
                            Accessible.name: "Name for " + row.modelData.email
                            onTextEdited: identity.setName(row.modelData.email, text)
                        }
                        PillField {
                            Layout.fillWidth: true
                            placeholder: "Reply-To (optional)"
                            text: identity.replyTo(row.modelData.email)
                            Accessible.name: "Reply-To for " + row.modelData.email
                            onTextEdited: identity.setReplyTo(row.modelData.email, text)
                        }
                    }
                }
                Rectangle {
                    visible: !row.last
                    x: 16
                    width: row.width - 16
                    height: 1
                    anchors.bottom: parent.bottom
                    color: Look.line
                }
            }
        }
    }

    SettingsGroup {
        Layout.fillWidth: true
        visible: identity.rows.length > 1
        SettingRow {
            title: "Default sending account"
            detail: "New messages come from it unless an account is picked at the top of the window."
            last: true
            DMenu {
                label: "Default sending account"
                target: identity
                key: "defaultFrom"
                options: identity.rows.map(r => ({ value: r.email, title: r.email,
                                                   icon: { kind: "dot", color: Look.tint(r.tint) } }))
            }
        }
    }
}
