import QtQuick
import Tidewick.Model
import Tidewick.Reader as Reader
import Tidewick.Compose as Compose
import Tidewick.Mailbox as MailArea
import Tidewick.Time as Time
import Tidewick.Assist as Assist

// The reader of the main window with what it opens. A file of its own, loaded by its
// address, so the window's views compile without it: its message body brings the web
// engine's Qt Quick types, whose libraries would otherwise load before the first rows.
Reader.ReaderCard {
    composer: Component { Compose.ComposeView {} }
    // The assistant beside the open message, once its body is in.
    assistCard: Component { Assist.AssistCard {} }
    // The toolbar's Move to and Label as, for the message it shows.
    labelPicker: Component {
        MailArea.LabelPicker {
            property string messageId
            keys: messageId ? [messageId] : []
        }
    }
    // The toolbar's snooze popover: the picks for the message it shows.
    snoozeMenu: Component {
        Time.WhenMenu {
            title: "Snooze until"
            choices: Time.TimedMail.snoozeChoices()
            confirm: "Snooze"
            onChosen: (value) => {
                const id = Reader.Reader.currentId
                Mailbox.snoozing = false
                Time.TimedMail.snooze(id, value)
            }
        }
    }
}
