import QtQuick
import Tidewick.Model
import Tidewick.Main as Main

// The main window's content: the frame of Tidewick.Main.
Main.RootView {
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
