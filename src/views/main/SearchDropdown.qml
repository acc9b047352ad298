import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Main

// The suggestions under the search field. Until message rows are suggested it holds the
// one entry that runs the full search for the typed text.
Card {
    id: dropdown

    Item {
        implicitWidth: dropdown.width
        implicitHeight: 44
        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 10
            color: Suggest.pick === Suggest.rowCount ? Look.chosen : "transparent"
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "magnifyingglass"
                size: ViewPrefs.size(13)
                color: ContrastText.secondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: dropdown.width - 60
                text: Mailbox.search
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(13)
                color: ContrastText.primary
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: Suggest.submit()
        }
    }
}
