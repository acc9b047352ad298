import QtQuick
import Tidewick.Kit
import Tidewick.List

// For a reply in the composer: sends, then archives the answered conversation. Shown
// with the setting on while that conversation still has mail in the Inbox.
SoftButton {
    visible: MailList.sendArchiveShown
    enabled: MailList.draftHasRecipient
    title: "Send & Archive"
    symbol: "archivebox"
    ToolTip.text: "Sends, then archives the conversation"
    action: function() { MailList.sendAndArchiveDraft() }
}
