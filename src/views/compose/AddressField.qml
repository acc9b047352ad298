import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit

// One recipient field over the draft's address text: the arrows move the highlight of the
// suggestion list, Return takes the highlighted person or goes on to the next field.
TextField {
    id: field

    required property ComposeController controller
    required property int which
    // Where Return goes when there is nothing to take: "body" or "subject".
    signal goOn(string where)

    // The draft's addresses; a field nobody types in shows them ending in "…" when they
    // are wider than it, rather than cut at its edge.
    readonly property string addresses: which === ComposeController.Cc ? controller.cc
                                        : which === ComposeController.Bcc ? controller.bcc : controller.to
    text: activeFocus ? addresses : shortened.elidedText
    TextMetrics {
        id: shortened
        font: field.font
        text: field.addresses
        elide: Qt.ElideRight
        // A pixel to spare: the drawn line rounds each glyph's advance to the pixel.
        elideWidth: Math.max(0, field.width - field.leftPadding - field.rightPadding - 1)
    }
    font.pixelSize: ViewPrefs.size(14)
    color: ContrastText.primary
    placeholderTextColor: ContrastText.tertiary
    background: null
    leftPadding: 0
    rightPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    Accessible.name: which === ComposeController.Cc ? "Cc" : which === ComposeController.Bcc ? "Bcc" : "To"

    onTextEdited: {
        if (which === ComposeController.Cc)
            controller.cc = text
        else if (which === ComposeController.Bcc)
            controller.bcc = text
        else
            controller.to = text
    }
    // A field nobody types in shows where its text starts (who the mail goes to), not
    // where a cursor at the end of a long address would scroll it.
    onTextChanged: if (!activeFocus) cursorPosition = 0
    onActiveFocusChanged: {
        if (activeFocus)
            controller.focusField = which
        else {
            cursorPosition = 0
            if (controller.focusField === which)
                controller.focusField = ComposeController.None
        }
    }
    Keys.onDownPressed: (event) => { event.accepted = controller.down() }
    Keys.onUpPressed: (event) => { event.accepted = controller.up() }
    Keys.onReturnPressed: (event) => {
        // Ctrl+Return sends; it belongs to the card.
        if (event.modifiers & Qt.ControlModifier) {
            event.accepted = false
            return
        }
        const next = controller.enter(which)
        if (next !== "took")
            field.goOn(next)
    }
    Keys.onEnterPressed: (event) => Keys.returnPressed(event)
}
