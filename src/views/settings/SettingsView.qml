import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The settings window's content: the sidebar of panes, and the chosen pane under its
// title. The choice is the preference settingsTab itself.
Item {
    id: view

    // Handed in by the window: the rich editor of signatures and templates, and the updater.
    property Component richField: null
    property QtObject updates: null

    implicitWidth: 840
    implicitHeight: 620

    SettingsRouter { id: router }

    // A newly shown pane starts with no field holding the keyboard.
    Component.onCompleted: router.unfocus(view.Overlay.overlay)
    Connections {
        target: router
        function onTabChanged() { router.unfocus(view.Overlay.overlay) }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            // As wide as its widest title needs, so a large text size cuts none.
            Layout.preferredWidth: Math.max(214, sidebarRows.widest + 24)
            Layout.fillHeight: true
            color: Look.canvas
            Column {
                objectName: "sidebar"
                x: 12
                y: 52
                width: parent.width - 24
                spacing: 3
                Repeater {
                    id: sidebarRows
                    // Read again when a row's own width need changes.
                    readonly property real widest: {
                        let most = 0
                        for (let at = 0; at < count; ++at) {
                            const row = itemAt(at)
                            if (row)
                                most = Math.max(most, row.implicitWidth)
                        }
                        return most
                    }
                    model: router.rows
                    delegate: SidebarRow {
                        required property var modelData
                        width: parent.width
                        rowId: modelData.id
                        title: modelData.title
                        symbol: modelData.symbol
                        selected: router.tab === modelData.id
                        onClicked: router.tab = modelData.id
                    }
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Look.line
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Look.panel
            Text {
                id: header
                objectName: "header"
                x: 28
                y: 40
                width: parent.width - 56
                text: router.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(22)
                font.weight: Font.DemiBold
                color: ContrastText.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // The routed pane; it scrolls itself, below the title and never under it.
            Loader {
                id: pane
                objectName: "pane"
                anchors.top: header.bottom
                anchors.topMargin: 2
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                sourceComponent: view.panes[router.pane] || accounts
            }
            // Once the pane is scrolled, a rule marks where it goes out of sight, so its
            // rows read as passing below the title rather than cut off under it.
            Rectangle {
                objectName: "titleRule"
                anchors.top: pane.top
                width: parent.width
                height: 1
                color: Look.line
                visible: pane.item !== null && pane.item.contentY > pane.item.originY
            }
        }
    }

    readonly property var panes: ({
        general: general, layout: layout, labels: labels, rules: rules, notifications: notifications,
        reading: reading, privacy: privacy, shortcuts: shortcuts, advanced: advanced,
        ai: ai, mcp: mcp
    })
    Component { id: accounts; AccountsTab {} }
    Component { id: shortcuts; ShortcutsTab {} }
    Component { id: general; GeneralTab {} }
    Component { id: layout; LayoutTab {} }
    Component { id: labels; LabelsTab {} }
    Component { id: rules; RulesTab {} }
    Component { id: notifications; NotificationsTab {} }
    Component { id: reading; ReadingTab { richField: view.richField } }
    Component { id: privacy; PrivacyTab {} }
    Component { id: advanced; AdvancedTab { updates: view.updates } }
    Component { id: ai; AITab {} }
    Component { id: mcp; MCPTab {} }
}
