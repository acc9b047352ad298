import QtQuick
import Tidewick.Kit
import Tidewick.List

// "Clear all" in Waiting On, with its question. Shown only where timed mail can take
// threads off Waiting On.
Row {
    // Whoever places it shows it only while offered.
    readonly property bool offered: MailList.canStopWaiting

    visible: offered
    spacing: 6

    HelpButton {
        objectName: "clearAll"
        visible: !MailList.clearAsked
        title: "Clear all"
        symbol: "checkmark"
        help: "Take every thread off Waiting on reply"
        onClicked: MailList.clearAsked = true
    }
    Text {
        objectName: "clearQuestion"
        visible: MailList.clearAsked
        anchors.verticalCenter: parent.verticalCenter
        text: "Clear " + MailList.visibleCount + "?"
        textFormat: Text.PlainText
        font.pixelSize: 12.5 * MailList.scale
        color: ContrastText.secondary
    }
    HelpButton {
        objectName: "clearConfirm"
        visible: MailList.clearAsked
        title: "Clear"
        symbol: "checkmark"
        onClicked: MailList.clearWaiting()
    }
    HelpButton {
        objectName: "clearCancel"
        visible: MailList.clearAsked
        title: "Cancel"
        symbol: "xmark"
        onClicked: MailList.clearAsked = false
    }
}
