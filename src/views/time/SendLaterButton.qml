import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Time

// The narrow arrow beside Send: a menu of send-later times that schedules the open draft.
AbstractButton {
    id: button

    readonly property alias open: popup.visible

    implicitWidth: 30
    implicitHeight: 34
    enabled: TimedMail.draftHasRecipient
    opacity: enabled ? 1 : 0.45
    Accessible.name: "Send later"
    ToolTip.visible: hovered
    ToolTip.text: "Send later"
    hoverEnabled: true
    onClicked: popup.visible ? popup.close() : popup.open()

    contentItem: SymbolIcon {
        symbol: "chevron.down"
        size: ViewPrefs.size(11)
        font.bold: true
        color: Look.onInk
    }
    background: Rectangle {
        radius: height / 2
        color: Look.ink
    }

    Popup {
        id: popup
        objectName: "sendLaterPopup"
        y: -implicitHeight - 6
        // Kept inside the window, and the keys with it while open: Escape closes it alone.
        margins: 8
        focus: true
        padding: 6
        background: Rectangle { color: Look.card; radius: 12; border.color: Look.line }
        contentItem: Loader {
            active: popup.visible
            sourceComponent: WhenMenu {
                objectName: "sendLaterMenu"
                title: "Send later"
                choices: TimedMail.sendLaterChoices()
                note: TimedMail.sendLaterNote()
                confirm: "Schedule"
                onChosen: (value) => {
                    popup.close()
                    TimedMail.scheduleDraft(value)
                }
            }
        }
    }
}
