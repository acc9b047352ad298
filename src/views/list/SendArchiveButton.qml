import QtQuick
import Tidewick.Kit
import Tidewick.List

// For a reply in the composer: sends, then archives the answered conversation. Shown
// with the setting on while that conversation still has mail in the Inbox.
HelpButton {
    visible: MailList.sendArchiveShown
    enabled: MailList.draftHasRecipient
    title: "Send & Archive"
    symbol: "archivebox"
    help: "Sends, then archives the conversation"
    onClicked: MailList.sendAndArchiveDraft()
}
