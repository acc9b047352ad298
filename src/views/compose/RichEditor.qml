import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit

// The editable rich-text area: shows `text` (formatted by `rich` while it matches), runs
// the editor's commands through `controller` and reports every edit through edited().
ScrollView {
    id: root

    property string text: ""
    property var rich
    required property RichController controller
    property string label: ""
    // Each edit, with the whole text (RichText) and its plain string.
    signal edited(var rich, string plain)
    // Dropped files that are not all images.
    signal filesDropped(var files)

    property alias area: area

    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    // Ctrl+B, I, U and K belong to the editor, before the text control's own line keys.
    function command(event) {
        if (event.modifiers !== Qt.ControlModifier)
            return null
        switch (event.key) {
        case Qt.Key_B: return () => root.controller.toggleBold()
        case Qt.Key_I: return () => root.controller.toggleItalic()
        case Qt.Key_U: return () => root.controller.toggleUnderline()
        case Qt.Key_K: return () => root.controller.beginLink()
        }
        return null
    }

    TextArea {
        id: area
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        // Typed text without a colour of its own follows the appearance.
        color: ContrastText.primary
        placeholderTextColor: ContrastText.tertiary
        selectByMouse: true
        persistentSelection: true
        leftPadding: 5
        rightPadding: 5
        topPadding: 0
        bottomPadding: 0
        background: null
        Accessible.name: root.label

        Keys.onShortcutOverride: (event) => {
            if (root.command(event) || event.matches(StandardKey.Paste))
                event.accepted = true
        }
        Keys.onPressed: (event) => {
            const run = root.command(event)
            if (run) {
                run()
                event.accepted = true
            } else if (event.matches(StandardKey.Paste)) {
                root.controller.paste()
                event.accepted = true
            }
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (drop.hasUrls && root.controller.drop(drop.urls))
                drop.accept()
        }
    }

    Connections {
        target: root.controller
        function onEdited(rich, plain) { root.edited(rich, plain) }
        function onFilesDropped(files) { root.filesDropped(files) }
    }

    Component.onCompleted: {
        controller.attach(area)
        controller.show(text, rich)
    }
    onTextChanged: controller.show(text, rich)
}
