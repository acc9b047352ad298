import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar

// The events of a day that got no chip: "2 more"; a click shows that day.
AbstractButton {
    id: more

    required property int count
    required property var day

    implicitHeight: 18
    leftPadding: 5
    rightPadding: 5
    padding: 0
    focusPolicy: Qt.NoFocus
    Accessible.name: CalendarView.moreLabel(count, day)

    contentItem: Text {
        text: more.count + " more"
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: ViewPrefs.size(11)
        font.weight: Font.Medium
        color: ContrastText.secondary
    }
    background: Item {}
    onClicked: CalendarView.showDay(day)
}
