import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Time

// A typed time of day between "Earlier" and "Later". Return or leaving the field applies
// the text; text that does not read puts the previous time back. The owner writes
// `edited`'s value back into `date` and decides what a step does.
Rectangle {
    id: field

    property date date
    readonly property alias text: input.text

    signal edited(date value)
    signal step(int by)

    function apply() {
        const value = TimedMail.applyTime(field.date, input.text)
        if (value.getTime() !== field.date.getTime())
            field.edited(value)
        input.text = TimedMail.timeText(value)
    }

    implicitWidth: 200
    implicitHeight: 32
    radius: height / 2
    color: Look.pill
    border.width: 1
    border.color: input.activeFocus ? Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.5) : Look.line

    onDateChanged: {
        if (!input.activeFocus)
            input.text = TimedMail.timeText(field.date)
    }
    Component.onCompleted: input.text = TimedMail.timeText(field.date)

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ArrowButton {
            objectName: "earlier"
            symbol: "chevron.left"
            label: "Earlier"
            onClicked: field.step(-1)
        }
        TextInput {
            id: input
            objectName: "timeInput"
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: ViewPrefs.size(13.5)
            font.weight: Font.Medium
            color: ContrastText.primary
            selectByMouse: true
            Accessible.name: "Time"
            onAccepted: field.apply()
            onActiveFocusChanged: {
                if (!activeFocus)
                    field.apply()
            }
            Text {
                anchors.centerIn: parent
                visible: input.text === ""
                text: "Time"
                textFormat: Text.PlainText
                font: input.font
                color: ContrastText.secondary
            }
        }
        ArrowButton {
            objectName: "later"
            symbol: "chevron.right"
            label: "Later"
            onClicked: field.step(1)
        }
    }
}
