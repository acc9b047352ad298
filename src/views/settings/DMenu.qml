import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings

// A drop-down of our own drawing. It works on `selection`; give it a `target` object and
// a `key` (a property name) and it reads and writes that property instead. `label` is
// only spoken. `options` is a list of MenuOption (or plain objects with value, title, icon).
AbstractButton {
    id: menu

    property string label
    property var options: []
    property QtObject target: null
    property string key
    property var selection: target && key !== "" ? target[key] : undefined
    readonly property alias menuState: logic
    readonly property var currentOption: logic.current >= 0 && logic.current < options.length
                                         ? options[logic.current] : null
    readonly property string faceTitle: currentOption ? currentOption.title : "Choose"

    signal chosen(var value)

    // A row was pressed: the list closes and the selection is written, also when it is
    // the value already selected.
    function choose(index) {
        const value = logic.choose(index)
        if (target && key !== "")
            target[key] = value
        else
            selection = value
        chosen(value)
    }

    MenuState {
        id: logic
        values: menu.options.map(option => option.value)
        selection: menu.selection
        onOpenChanged: open ? list.open() : list.close()
    }

    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    implicitWidth: leftPadding + rightPadding + face.implicitWidth
    implicitHeight: 32
    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    Accessible.description: currentOption ? currentOption.title : ""
    onClicked: logic.toggle()

    contentItem: Item {
        Row {
            id: face
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            MenuIconView {
                anchors.verticalCenter: parent.verticalCenter
                icon: menu.currentOption ? menu.currentOption.icon : null
                size: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: menu.faceTitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.Medium
                color: ContrastText.primary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.up.chevron.down"
                size: ViewPrefs.size(9) * 1.3
                color: ContrastText.secondary
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: Look.pill
        border.width: 1
        border.color: logic.open ? Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.35) : Look.line
    }

    Popup {
        id: list
        y: menu.height + 4
        // Kept inside the window, and the keys with it while open: Escape closes it alone.
        margins: 8
        focus: true
        padding: 6
        // The rows take the list's width, so the list's own width comes from their faces.
        width: Math.max(280, widest + leftPadding + rightPadding)
        readonly property real widest: {
            let most = 0
            for (let i = 0; i < optionRows.count; ++i) {
                const row = optionRows.itemAt(i)
                if (row)
                    most = Math.max(most, row.implicitWidth)
            }
            return most
        }
        // A press on the menu's own button is its toggle, not a press outside.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: logic.open = false

        background: Rectangle {
            radius: 10
            color: Look.card
            border.width: 1
            border.color: Look.line
        }

        contentItem: Column {
            id: rows
            spacing: 2
            Repeater {
                id: optionRows
                model: menu.options
                AbstractButton {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool selected: index === logic.current
                    readonly property bool lit: logic.hovered !== undefined && logic.isHovered(modelData.value)

                    objectName: "option" + index
                    width: rows.width
                    implicitWidth: leftPadding + rightPadding + optionFace.implicitWidth
                    implicitHeight: 34
                    leftPadding: 10
                    rightPadding: 10
                    hoverEnabled: true
                    onHoveredChanged: hovered ? logic.enter(modelData.value) : logic.leave(modelData.value)
                    onClicked: menu.choose(index)
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.title
                    Accessible.selected: selected

                    contentItem: Item {
                        implicitWidth: optionFace.implicitWidth
                        Row {
                            id: optionFace
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            MenuIconView {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: row.modelData.icon
                                size: 18
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: ViewPrefs.size(13.5)
                                font.weight: row.selected ? Font.DemiBold : Font.Normal
                                color: ContrastText.primary
                            }
                            // Keeps the check mark off the title.
                            Item { width: 16; height: 1; visible: row.selected }
                        }
                        SymbolIcon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.selected
                            symbol: "checkmark"
                            size: ViewPrefs.size(12)
                            font.bold: true
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: row.lit ? Look.hover : "transparent"
                    }
                }
            }
        }
    }
}
