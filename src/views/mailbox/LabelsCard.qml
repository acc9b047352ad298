import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Mailbox

// The labels and folders of the accounts, grouped by account, while the Labels place is
// open without a label: a click opens one, dropped rows move there.
Item {
    id: card

    readonly property alias labelsState: cardState

    LabelsCardState { id: cardState }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 50
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            spacing: 10
            Text {
                text: "Labels"
                font.pixelSize: ViewPrefs.size(15)
                font.weight: Font.Medium
                color: ContrastText.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Pulse {
                objectName: "loading"
                visible: cardState.loading
                size: 7
            }
            Item { Layout.fillWidth: true }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Look.line
        }
        ListView {
            id: groups
            objectName: "groups"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            topMargin: 8
            bottomMargin: 8
            leftMargin: 8
            rightMargin: 8
            spacing: 2
            model: cardState.groups
            ScrollBar.vertical: ScrollBar {}

            delegate: Column {
                id: group
                required property var modelData
                width: groups.width - 16
                spacing: 2

                AbstractButton {
                    objectName: "section"
                    visible: cardState.headers
                    width: parent.width
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 10
                    bottomPadding: 4
                    Accessible.name: group.modelData.address + " labels"
                    Accessible.description: group.modelData.folded ? "Collapsed" : "Expanded"
                    onClicked: cardState.toggle(group.modelData.address)
                    background: null
                    contentItem: RowLayout {
                        spacing: 8
                        Rectangle {
                            Layout.preferredWidth: 7
                            Layout.preferredHeight: 7
                            radius: 3.5
                            color: Look.tint(group.modelData.tint)
                        }
                        Text {
                            text: group.modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(12)
                            font.weight: Font.DemiBold
                            color: ContrastText.secondary
                        }
                        Item { Layout.fillWidth: true }
                        SymbolIcon {
                            objectName: "chevron"
                            symbol: group.modelData.folded ? "chevron.right" : "chevron.down"
                            size: ViewPrefs.size(10) * 1.3
                            font.weight: Font.Bold
                            color: ContrastText.tertiary
                        }
                    }
                }
                Repeater {
                    model: group.modelData.folded ? [] : group.modelData.labels
                    LabelRow {
                        required property var modelData
                        width: group.width
                        label: modelData
                        action: function() { cardState.open(modelData.id) }
                        dropAction: function(text) { return cardState.drop(modelData.id, text) }
                    }
                }
                Text {
                    visible: !group.modelData.folded && group.modelData.failed
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    text: "Couldn't load this account's labels."
                    font.pixelSize: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
            }
        }
    }
}
