import QtQuick
import Tidewick.Model
import Tidewick.Main as Main
import Tidewick.List as List
import Tidewick.Reader as Reader
import Tidewick.Compose as Compose
import Tidewick.Mailbox as MailArea

// The main window's content: the frame of Tidewick.Main with the mail area in it, which
// lays out the list, the reader and the bulk bar by the reading-pane setting.
Main.RootView {
    id: frame

    MailArea.MailArea {
        objectName: "mailAreaLayout"
        parent: frame.mailArea
        anchors.fill: parent
        list: List.ListCard {}
        reader: Reader.ReaderCard {}
        bulk: List.BulkBar {}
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
