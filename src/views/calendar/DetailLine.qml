import QtQuick
import QtQuick.Layouts
import Tidewick.Kit

// One line of the event detail: a symbol in an 18-pixel slot, then the text.
RowLayout {
    id: line

    property string symbol
    property string text

    Layout.fillWidth: true
    spacing: 10

    SymbolIcon {
        Layout.preferredWidth: 18
        Layout.alignment: Qt.AlignTop
        horizontalAlignment: Text.AlignHCenter
        symbol: line.symbol
        size: ViewPrefs.size(13)
        color: ContrastText.secondary
        Accessible.ignored: true
    }
    TextEdit {
        Layout.fillWidth: true
        text: line.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: ViewPrefs.size(13.5)
        color: ContrastText.primary
    }
}
