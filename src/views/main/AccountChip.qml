import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Main

// One account filter: a dot in the account's colour and its name; renamed in place.
AbstractButton {
    id: chip

    property string title
    property color dot: "transparent"
    readonly property bool hasDot: dot.a > 0
    property bool on: false
    property bool renamable: false
    property string help
    property bool editing: false

    signal activated()
    signal renamed(string name)

    function startRename() {
        if (!renamable)
            return
        editor.text = title
        editing = true
        editor.forceActiveFocus()
    }

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5

    Accessible.name: editing ? "Rename " + title : title
    Accessible.selected: on
    ToolTip.visible: help !== "" && hovered && !editing
    ToolTip.text: help
    ToolTip.delay: 600

    onClicked: if (!editing) chip.activated()

    background: Rectangle {
        radius: height / 2
        color: chip.on || chip.editing ? Look.pill : "transparent"
        border.width: 1
        border.color: chip.editing ? Qt.rgba(Look.blue.r, Look.blue.g, Look.blue.b, 0.6) : Look.line
    }

    contentItem: Row {
        spacing: 6
        Rectangle {
            visible: chip.hasDot
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: chip.dot
        }
        Text {
            visible: !chip.editing
            anchors.verticalCenter: parent.verticalCenter
            text: chip.title
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12)
            font.weight: Font.Medium
            color: ContrastText.primary
        }
        TextInput {
            id: editor
            objectName: "renameField"
            visible: chip.editing
            anchors.verticalCenter: parent.verticalCenter
            width: Frame.renameWidth(text)
            font.pixelSize: ViewPrefs.size(12)
            font.weight: Font.Medium
            color: ContrastText.primary
            clip: true
            onAccepted: {
                chip.renamed(Frame.committedName(text))
                chip.editing = false
            }
            Keys.onEscapePressed: (event) => {
                chip.editing = false
                event.accepted = true
            }
            onActiveFocusChanged: if (!activeFocus) chip.editing = false
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        enabled: chip.renamable
        onClicked: menu.popup()
    }
    Menu {
        id: menu
        MenuItem {
            text: "Rename…"
            onTriggered: chip.startRename()
        }
    }
    Accessible.onPressAction: chip.activated()
}
