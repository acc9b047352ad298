import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Time

// The snooze popover of a conversation: the snooze picks and a custom time. The reader
// opens it over its toolbar button with the message's id.
Popup {
    id: popup

    property string mailId

    padding: 6
    background: Rectangle { color: Look.card; radius: 12; border.color: Look.line }
    contentItem: Loader {
        active: popup.visible
        sourceComponent: WhenMenu {
            objectName: "snoozeMenu"
            title: "Snooze until"
            choices: TimedMail.snoozeChoices()
            confirm: "Snooze"
            onChosen: (value) => {
                popup.close()
                TimedMail.snooze(popup.mailId, value)
            }
        }
    }
}
