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

    SoftButton {
        visible: !clear.confirm
        title: "Clear all"
        symbol: "checkmark"
        ToolTip.text: "Take every thread off Waiting on reply"
        action: function() { clear.confirm = true }
    }
    Text {
        visible: clear.confirm
        anchors.verticalCenter: parent.verticalCenter
        text: "Clear " + MailList.visibleCount + "?"
        font.pixelSize: 12.5 * MailList.scale
        color: ContrastText.secondary
    }
    SoftButton {
        visible: clear.confirm
        title: "Clear"
        symbol: "checkmark"
        action: function() {
            MailList.clearWaiting()
            clear.confirm = false
        }
    }
    SoftButton {
        visible: clear.confirm
        title: "Cancel"
        symbol: "xmark"
        action: function() { clear.confirm = false }
    }
}
