import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Main

// The search capsule: the field bound to the mailbox's search text, its keys and the
// suggestion dropdown below it.
Item {
    id: searchField

    readonly property bool focused: field.activeFocus
    function focusField() { field.forceActiveFocus() }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Look.pill
        border.width: 1
        border.color: searchField.focused ? Qt.rgba(Look.blue.r, Look.blue.g, Look.blue.b, 0.5) : Look.line
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8

        Item {
            width: 16
            height: parent.height
            Pulse {
                anchors.centerIn: parent
                visible: Mailbox.searching
                color: Look.blue
                size: 7
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: !Mailbox.searching
                symbol: "magnifyingglass"
                size: ViewPrefs.size(13)
                color: ContrastText.secondary
            }
        }

        TextField {
            id: field
            objectName: "searchText"
            width: parent.width - 16 - trailing.width - 16
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: "Search mail"
            text: Mailbox.search
            background: null
            font.pixelSize: ViewPrefs.size(14)
            leftPadding: 0
            rightPadding: 0
            Accessible.description: "Suggestions appear below. Up and down arrows choose, Return opens or searches, Escape closes."
            onTextEdited: Mailbox.search = text
            onAccepted: Suggest.submit()
            onActiveFocusChanged: {
                if (activeFocus)
                    Suggest.focusGained()
                else
                    Suggest.focusLost()
            }
            Keys.onEscapePressed: (event) => {
                if (Suggest.open) {
                    Suggest.open = false
                } else {
                    Mailbox.search = ""
                    field.focus = false
                    searchField.Window.window.contentItem.forceActiveFocus()
                }
                event.accepted = true
            }
            Keys.onDownPressed: (event) => { event.accepted = Suggest.move(1) }
            Keys.onUpPressed: (event) => { event.accepted = Suggest.move(-1) }
        }

        Item {
            id: trailing
            width: Math.max(clear.implicitWidth, hint.implicitWidth)
            height: parent.height
            AbstractButton {
                id: clear
                anchors.centerIn: parent
                visible: Mailbox.search !== ""
                focusPolicy: Qt.NoFocus
                Accessible.name: "Clear search"
                contentItem: SymbolIcon {
                    symbol: "xmark.circle.fill"
                    size: ViewPrefs.size(13)
                    color: ContrastText.tertiary
                }
                onClicked: Mailbox.search = ""
            }
            Text {
                id: hint
                anchors.centerIn: parent
                visible: Mailbox.search === ""
                text: Kit.shortcut("⌘F")
                font.pixelSize: ViewPrefs.size(11)
                color: ContrastText.tertiary
                Accessible.ignored: true
            }
        }
    }

    // Every new text (and the first) asks for suggestions after a pause in typing.
    Connections {
        target: Mailbox
        function onSearchChanged() { Suggest.update(Mailbox.search, field.activeFocus) }
    }
    Component.onCompleted: Suggest.update(Mailbox.search, field.activeFocus)

    // The dropdown, its top 46 px below the capsule's, centred on it, while open with
    // focus and text.
    SearchDropdown {
        objectName: "dropdown"
        y: 46
        x: (parent.width - width) / 2
        visible: opacity > 0
        opacity: Suggest.open && searchField.focused && Mailbox.search !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
}
