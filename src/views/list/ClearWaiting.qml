import QtQuick
import Tidewick.Kit
import Tidewick.List

// "Clear all" in Waiting On, with its question. Shown only where timed mail can take
// threads off Waiting On.
Row {
    id: clear

    property bool confirm: false

    visible: MailList.canStopWaiting
    spacing: 6

    HelpButton {
        visible: !clear.confirm
        title: "Clear all"
        symbol: "checkmark"
        help: "Take every thread off Waiting on reply"
        onClicked: clear.confirm = true
    }
    Text {
        visible: clear.confirm
        anchors.verticalCenter: parent.verticalCenter
        text: "Clear " + MailList.visibleCount + "?"
        font.pixelSize: 12.5 * MailList.scale
        color: ContrastText.secondary
    }
    HelpButton {
        visible: clear.confirm
        title: "Clear"
        symbol: "checkmark"
        onClicked: {
            MailList.clearWaiting()
            clear.confirm = false
        }
    }
    HelpButton {
        visible: clear.confirm
        title: "Cancel"
        symbol: "xmark"
        onClicked: clear.confirm = false
    }
}
