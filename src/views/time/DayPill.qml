import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Time

// One day with previous-day and next-day arrows; the day opens a month to pick from.
Rectangle {
    id: pill

    property date date
    property string label

    signal edited(date value)

    implicitWidth: 300
    implicitHeight: 32
    radius: height / 2
    color: Look.pill
    border.width: 1
    border.color: Look.line

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ArrowButton {
            symbol: "chevron.left"
            label: "Previous day"
            onClicked: pill.edited(TimedMail.addDays(pill.date, -1))
        }
        AbstractButton {
            id: day
            Layout.fillWidth: true
            Layout.fillHeight: true
            Accessible.name: pill.label
            Accessible.description: "Opens a month to pick from"
            onClicked: popup.opened ? popup.close() : popup.open()
            contentItem: Text {
                text: TimedMail.dayText(pill.date)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: ViewPrefs.size(13.5)
                font.weight: Font.Medium
                color: ContrastText.primary
            }
            background: Item {}
            Popup {
                id: popup
                y: day.height
                padding: 10
                width: 280 + 2 * padding
                background: Rectangle { color: Look.card; radius: 10; border.color: Look.line }
                MiniMonth {
                    width: 280
                    date: pill.date
                    onEdited: (value) => { pill.edited(value); popup.close() }
                }
            }
        }
        ArrowButton {
            symbol: "chevron.right"
            label: "Next day"
            onClicked: pill.edited(TimedMail.addDays(pill.date, 1))
        }
    }
}
