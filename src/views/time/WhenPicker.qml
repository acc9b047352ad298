import QtQuick
import QtQuick.Layouts
import Tidewick.Time

// A date with an optional time: the month grid (or, with a label, the day pill) and the
// typed time, whose arrows move it 15 minutes. Edits `date` in place.
ColumnLayout {
    id: picker

    property date date
    property bool timed: true
    property string label

    spacing: 8

    MiniMonth {
        visible: picker.label === ""
        Layout.alignment: Qt.AlignHCenter
        date: picker.date
        onEdited: (value) => picker.date = value
    }
    DayPill {
        visible: picker.label !== ""
        Layout.alignment: Qt.AlignHCenter
        label: picker.label + " Day"
        date: picker.date
        onEdited: (value) => picker.date = value
    }
    TimeField {
        visible: picker.timed
        Layout.alignment: Qt.AlignHCenter
        date: picker.date
        onEdited: (value) => picker.date = value
        onStep: (by) => picker.date = TimedMail.stepped(picker.date, 15 * by)
    }
}
