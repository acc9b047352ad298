import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit
import Tidewick.Settings

// The row of formatting buttons over an editor; while a link is being made, the link
// field with its own buttons instead. Acts on the editor only through `controller`.
Row {
    id: root

    required property RichController controller
    // When set, the bar ends with an "Add image…" button that runs it.
    property var addImage: null

    spacing: 2

    Row {
        visible: !root.controller.linking
        spacing: 2
        FormatButton { symbol: "bold"; label: "Bold (Ctrl+B)"; onClicked: root.controller.toggleBold() }
        FormatButton { symbol: "italic"; label: "Italic (Ctrl+I)"; onClicked: root.controller.toggleItalic() }
        FormatButton { symbol: "underline"; label: "Underline (Ctrl+U)"; onClicked: root.controller.toggleUnderline() }
        FormatButton { symbol: "link"; label: "Link (Ctrl+K)"; onClicked: root.controller.beginLink() }
        FormatButton { symbol: "list.bullet"; label: "Bulleted list"; onClicked: root.controller.toggleList(false) }
        FormatButton { symbol: "list.number"; label: "Numbered list"; onClicked: root.controller.toggleList(true) }
        FormatButton {
            visible: root.addImage !== null
            symbol: "photo"
            label: "Add image…"
            onClicked: root.addImage()
        }
    }

    Row {
        visible: root.controller.linking
        spacing: 2
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "link"
            size: ViewPrefs.size(12)
            color: ContrastText.secondary
        }
        PillField {
            id: linkField
            objectName: "linkField"
            anchors.verticalCenter: parent.verticalCenter
            width: 260
            text: root.controller.linkText
            placeholder: "https://example.com/… or name@example.com"
            onTextEdited: root.controller.linkText = text
            onAccepted: root.controller.applyLink()
            onVisibleChanged: if (visible) forceActiveFocus()
        }
        Item { width: 6; height: 1 }
        // The ink capsule (Kit's InkButton cannot load in Qt 6.4 yet: its `action`
        // property overrides a final one).
        AbstractButton {
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: 34
            implicitWidth: face.implicitWidth + 36
            focusPolicy: Qt.NoFocus
            Accessible.name: "Link"
            onClicked: root.controller.applyLink()
            background: Rectangle { radius: height / 2; color: Look.ink }
            contentItem: Item {
                Row {
                    id: face
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "checkmark"; size: ViewPrefs.size(13.5); color: Look.onInk }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Link"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(13.5)
                        font.weight: Font.DemiBold
                        color: Look.onInk
                    }
                }
            }
        }
        FormatButton {
            symbol: "xmark"
            label: "Cancel link"
            onClicked: {
                root.controller.linking = false
                root.controller.focus(false)
            }
        }
    }
}
