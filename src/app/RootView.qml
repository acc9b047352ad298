import QtQuick
import QtQuick.Controls
import Tidewick.Model

// The main window's content. Holds the place of the rail, header, list and reader.
Pane {
    Label {
        anchors.centerIn: parent
        text: tidewick.demo ? "Tidewick — demo mailbox" : "Tidewick"
        opacity: 0.5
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
