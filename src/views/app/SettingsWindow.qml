import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit
import Tidewick.Settings

// The settings window: the sidebar of panes and the chosen pane.
LookWindow {
    id: window
    objectName: "settings"
    title: "Settings"
    width: 980
    height: 720
    // The panes need room in proportion to the text size; never more than the screen has.
    minimumWidth: Math.min(ViewPrefs.size(840), Screen.desktopAvailableWidth)
    minimumHeight: Math.min(ViewPrefs.size(620), Screen.desktopAvailableHeight)
    // A larger text size, when opened or later, widens a window that is narrower.
    onMinimumWidthChanged: width = Math.max(width, minimumWidth)
    onMinimumHeightChanged: height = Math.max(height, minimumHeight)
    Component.onCompleted: {
        width = Math.max(width, minimumWidth)
        height = Math.max(height, minimumHeight)
    }

    // Ctrl+W closes the window wherever the keys are; Escape too, unless an open menu of
    // a pane has the keys: Escape closes that menu alone.
    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: window.close()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !Kit.within(window.activeFocusItem, view.Overlay.overlay)
        onActivated: window.close()
    }

    SettingsView {
        id: view
        anchors.fill: parent
        richField: Component { RichHTMLField {} }
        updates: updater
    }
}
