import QtQuick
import QtQuick.Controls
import Tidewick.Compose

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
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "link"
            font.pixelSize: 12
            color: palette.placeholderText
            Accessible.ignored: true
        }
        TextField {
            id: linkField
            objectName: "linkField"
            width: 260
            text: root.controller.linkText
            placeholderText: "https://example.com/… or name@example.com"
            onTextEdited: root.controller.linkText = text
            onAccepted: root.controller.applyLink()
            onVisibleChanged: if (visible) forceActiveFocus()
        }
        Button {
            leftInset: 6
            text: "Link"
            highlighted: true
            onClicked: root.controller.applyLink()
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
