import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The settings window's content: the sidebar of panes, and the chosen pane under its
// title. The choice is the preference settingsTab itself.
Item {
    id: view

    implicitWidth: 840
    implicitHeight: 620

    SettingsRouter { id: router }

    // A newly shown pane starts with no field holding the keyboard.
    Component.onCompleted: router.unfocus()
    Connections {
        target: router
        function onTabChanged() { router.unfocus() }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 214
            Layout.fillHeight: true
            color: Look.canvas
            Column {
                objectName: "sidebar"
                x: 12
                y: 52
                width: parent.width - 24
                spacing: 3
                Repeater {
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
                objectName: "pane"
                anchors.top: header.bottom
                anchors.topMargin: 2
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                sourceComponent: router.pane === "shortcuts" ? shortcuts : accounts
            }
        }
    }

    Component { id: accounts; AccountsTab {} }
    Component { id: shortcuts; ShortcutsTab {} }
}
