import QtQuick
import QtQuick.Templates as T
import Tidewick.Kit

// A window of the app: its stock controls (the menu bar and its menus, dialogs, tooltips)
// follow the appearance through the palette and the text size through the font, from
// the desktop's own size; the views take their colours from Look and their sizes from
// ViewPrefs.
// The stock type without the style's import, so a window maps before the controls and
// their style load; the style's own window adds only the colour set here.
T.ApplicationWindow {
    color: palette.window
    font.pixelSize: ViewPrefs.size(ViewPrefs.desktopPixels)
    palette {
        window: Look.card
        windowText: ContrastText.primary
        base: Look.card
        alternateBase: Look.panel
        text: ContrastText.primary
        button: Look.panel
        buttonText: ContrastText.primary
        brightText: ContrastText.primary
        placeholderText: ContrastText.tertiary
        highlight: Look.chosen
        highlightedText: ContrastText.primary
        light: Look.card
        midlight: Look.hover
        mid: Look.line
        dark: Look.line
        shadow: Look.shadow
        toolTipBase: Look.card
        toolTipText: ContrastText.primary
    }
}
