import QtQuick
import Tidewick.Kit
import Tidewick.Calendar

// The date row: a pill for each date a message mentions, which starts a new event about
// the message at that time. Nothing, and no space, without dates.
Item {
    id: row

    // [{title, label, start, duration}] as DateRow::pills makes them.
    property var pills: []
    signal picked(int index)

    visible: pills.length > 0
    implicitHeight: visible ? flow.implicitHeight : 0

    Flow {
        id: flow
        width: row.width
        spacing: 8

        SymbolIcon {
            height: 30
            symbol: "calendar.badge.plus"
            size: ViewPrefs.size(13)
            color: ContrastText.secondary
        }
        Text {
            height: 30
            verticalAlignment: Text.AlignVCenter
            text: "Add to calendar"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }
        Repeater {
            model: row.pills
            delegate: ChoicePill {
                required property var modelData
                required property int index
                objectName: "datePill"
                title: modelData.title
                symbol: "clock"
                Accessible.name: modelData.label
                onClicked: row.picked(index)
            }
        }
    }
}
