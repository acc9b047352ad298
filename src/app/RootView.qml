import QtQuick
import Tidewick.Model
import Tidewick.Main as Main
import Tidewick.List as List
import Tidewick.Reader as Reader
import Tidewick.Compose as Compose

// The main window's content: the frame of Tidewick.Main with the list beside the reader
// (or the bulk bar while several rows are picked) in its mail area.
Main.RootView {
    id: frame

    Item {
        parent: frame.mailArea
        anchors.fill: parent

        List.ListCard {
            id: list
            width: Math.round(Math.max(360, Math.min(620, parent.width * 0.42)))
            height: parent.height
        }
        Item {
            x: list.width + 16
            width: parent.width - x
            height: parent.height

            List.BulkBar {
                anchors.fill: parent
                visible: Mailbox.pickedCount >= 2
            }
            Reader.ReaderCard {
                anchors.fill: parent
                visible: Mailbox.pickedCount < 2 && !Main.Frame.draftOpen
            }
            // The composer stands in for the reader while a draft is open; a new card
            // (fresh view state) for every draft opened.
            Loader {
                anchors.fill: parent
                active: Main.Frame.draftOpen
                visible: active && Mailbox.pickedCount < 2
                sourceComponent: Compose.ComposeView {}
            }
        }
    }

    // Asked to show the settings (no account yet, or a rule to refine): open them and
    // lower the flag so the next request is seen too.
    function answerSettingsRequest() {
        if (!Mailbox.showAccounts)
            return
        Mailbox.showAccounts = false
        tidewick.openSettings()
    }
    Connections {
        target: Mailbox
        function onShowAccountsChanged() { answerSettingsRequest() }
    }
    Component.onCompleted: answerSettingsRequest()
}
