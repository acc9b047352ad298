import QtQuick
import QtQuick.Layouts
import Tidewick.Kit

// The header line of an assistant section: a symbol, the title, and a view at the end.
RowLayout {
    id: header

    property string symbol
    property string title
    default property alias trailing: end.data

    spacing: 6

    SymbolIcon {
        Layout.alignment: Qt.AlignVCenter
        symbol: header.symbol
        size: ViewPrefs.size(12.5)
        color: ContrastText.secondary
        Accessible.ignored: true
    }
    Text {
        Layout.alignment: Qt.AlignVCenter
        text: header.title
        textFormat: Text.PlainText
        color: ContrastText.primary
        font.pixelSize: ViewPrefs.size(12.5)
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { Layout.fillWidth: true }
    Item {
        id: end
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
