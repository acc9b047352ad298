import QtQuick
import QtQuick.Controls
import Tidewick.Compose
import Tidewick.Kit
import Tidewick.Settings

// The settings window: the sidebar of panes and the chosen pane.
LookWindow {
    objectName: "settings"
    title: "Settings"
    width: 980
    height: 720
    minimumWidth: 840
    minimumHeight: 620

    SettingsView {
        anchors.fill: parent
        richField: Component { RichHTMLField {} }
        updates: updater
    }
}
