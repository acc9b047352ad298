import QtQuick
import Tidewick.Ask

// What the window adds for the Ask tab: Command-L (Ctrl+L here) opens it when Ask can be
// used and puts the keys back in its question field when it is open. Switching Ask off
// and typing a search close it (AskPage watches both).
Item {
    Shortcut {
        sequence: "Ctrl+L"
        context: Qt.WindowShortcut
        onActivated: AskPage.key()
    }
}
