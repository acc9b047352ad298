import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Main

// The row under the header: Compose, a divider and the place's pills, in the first of
// three styles that fits (full, no counts, icons only); the usage meter at the end.
Item {
    id: pills

    implicitHeight: 70
    height: 70

    // Where the calendar's toolbar goes (the calendar module places it).
    property alias calendarBar: calendarBarSlot
    // The Waiting On "Clear all" control (the list module makes it).
    property Component waitingControl: null
    Item {
        id: calendarBarSlot
        objectName: "calendarBar"
        visible: Frame.calendar
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
    }

    RowLayout {
        visible: !Frame.calendar
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 10

        FirstFit {
            id: fit
            objectName: "pillRows"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Component { PillRow { pillStyle: Pill.Full; waitingControl: pills.waitingControl } }
            Component { PillRow { pillStyle: Pill.NoCounts; waitingControl: pills.waitingControl } }
            Component { PillRow { pillStyle: Pill.Icons; waitingControl: pills.waitingControl } }
        }

        // The AI plan's usage meter, outside demo mode while a job goes to ChatGPT.
        Loader {
            objectName: "usage"
            active: Frame.usageShown
            visible: active
            Component.onCompleted: setSource("qrc:/Tidewick/Kit/UsagePill.qml")
        }
    }
}
