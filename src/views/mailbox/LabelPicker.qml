import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Mailbox
import Tidewick.Settings as Settings

// Move to… or Label as…: a button whose popover lists the places (or labels) of one
// account for the messages named by `keys` (account "/" gid), with a search field on top.
// Label as shows only for Gmail accounts.
Item {
    id: picker

    property var keys: []
    // The account whose labels are offered; the first message's when left empty.
    property string account: ""
    property bool labelAs: false
    property bool compact: false
    readonly property alias pickerState: pickerState
    readonly property alias popup: popup
    readonly property string title: labelAs ? "Label as\u2026" : "Move to\u2026"
    readonly property string symbol: labelAs ? "tag" : "folder"
    // The entry under the pointer; kept, like the search, for the next opening.
    property string hovered: ""

    visible: pickerState.offered
    implicitWidth: compact ? tool.implicitWidth : soft.implicitWidth
    implicitHeight: compact ? tool.implicitHeight : soft.implicitHeight

    LabelPickerState {
        id: pickerState
        keys: picker.keys
        account: picker.account
        labelAs: picker.labelAs
    }

    function toggle() {
        if (popup.opened)
            popup.close()
        else
            popup.open()
    }
    function choose(id) {
        popup.close()
        pickerState.choose(id)
    }

    ToolButton {
        id: tool
        visible: picker.compact
        anchors.fill: parent
        symbol: picker.symbol
        help: picker.title
        label: picker.title
        onClicked: picker.toggle()
    }
    SoftButton {
        id: soft
        visible: !picker.compact
        anchors.fill: parent
        title: picker.title
        symbol: picker.symbol
        ToolTip.visible: hovered
        ToolTip.text: picker.title
        ToolTip.delay: 500
        Accessible.name: picker.title
        onClicked: picker.toggle()
    }

    Popup {
        id: popup
        y: picker.height + 4
        padding: 6
        width: 280 + leftPadding + rightPadding
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onOpened: {
            pickerState.load()
            search.forceActiveFocus()
        }
        background: Rectangle {
            radius: 10
            color: Look.card
            border.width: 1
            border.color: Look.line
        }

        contentItem: Column {
            spacing: 4

            Settings.PillField {
                id: search
                objectName: "search"
                width: 280
                placeholder: picker.labelAs ? "Find a label" : "Find a folder or label"
                text: pickerState.query
                onTextChanged: pickerState.query = text
                // Return takes the entry under the pointer, else the first one.
                Keys.onReturnPressed: picker.applyFirst()
                Keys.onEnterPressed: picker.applyFirst()
            }
            Row {
                objectName: "status"
                visible: pickerState.status !== ""
                padding: 8
                spacing: 8
                Pulse {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pickerState.status === "Loading\u2026"
                    size: 7
                }
                Text {
                    objectName: "statusText"
                    text: pickerState.status
                    font.pixelSize: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
            }
            ListView {
                id: entries
                objectName: "entries"
                width: 280
                height: Math.min(36 * count, 320)
                clip: true
                spacing: 2
                model: pickerState.targets
                ScrollBar.vertical: ScrollBar {}
                delegate: AbstractButton {
                    id: entry
                    required property var modelData
                    width: entries.width
                    height: 34
                    hoverEnabled: true
                    leftPadding: 10
                    rightPadding: 10
                    Accessible.name: modelData.spoken
                    onHoveredChanged: {
                        if (hovered)
                            picker.hovered = modelData.id
                        else if (picker.hovered === modelData.id)
                            picker.hovered = ""
                    }
                    onClicked: picker.choose(modelData.id)
                    background: Rectangle {
                        radius: 8
                        color: picker.hovered === entry.modelData.id ? Look.hover : "transparent"
                    }
                    contentItem: Row {
                        spacing: 10
                        Settings.MenuIconView {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: entry.modelData.icon
                            size: 18
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: entry.availableWidth - x - 16
                            text: entry.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: ViewPrefs.size(13.5)
                            color: ContrastText.primary
                        }
                    }
                }
            }
        }
    }

    function applyFirst() {
        const targets = pickerState.targets
        if (targets.length === 0)
            return
        const hovered = targets.find(function(entry) { return entry.id === picker.hovered })
        picker.choose((hovered || targets[0]).id)
    }
}
