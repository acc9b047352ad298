import QtQuick
import Tidewick.Kit

// A symbol drawn by its name ("tray.fill"); `symbol` keeps that name for tests and
// callers, the glyph comes from the symbol table.
Text {
    property string symbol
    property real size: 13

    text: Symbol.glyph(symbol)
    textFormat: Text.PlainText
    font.family: Symbol.family
    font.pixelSize: size
    color: ContrastText.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
