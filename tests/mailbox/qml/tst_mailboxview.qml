import QtQuick
import QtTest
import Tidewick.Model

Item {
    width: 400
    height: 600

    ListView {
        id: list
        anchors.fill: parent
        model: Mailbox.visibleModel
        delegate: Text {
            required property string messageId
            required property string subject
            required property bool unread
            text: (unread ? "• " : "") + subject
        }
    }
    Text { id: unreadBadge; text: Mailbox.railCounts.inbox }
    Text { id: starredBadge; text: Mailbox.railCounts.starred }
    Text { id: title; text: Mailbox.placeTitle }
    Text { id: total; text: Mailbox.inboxTotal }

    TestCase {
        name: "MailboxView"
        when: windowShown

        function test_countsFollowRows() {
            Mailbox.folderName = "inbox"
            Mailbox.loadDemo()
            compare(unreadBadge.text, "2")
            compare(total.text, "17341")
            tryCompare(list, "count", 8)
            tryVerify(() => list.itemAtIndex(0) !== null)
            compare(list.itemAtIndex(0).text, "• UX feedback")
            const first = list.itemAtIndex(0)

            rows.setLabel("demo1", "UNREAD", false)
            compare(unreadBadge.text, "1")
            tryCompare(first, "text", "UX feedback")
            compare(list.itemAtIndex(0), first) // changed in place, not made anew

            rows.setLabel("demo2", "INBOX", false)
            tryCompare(list, "count", 7)
            rows.setLabel("demo2", "STARRED", true)
            compare(starredBadge.text, "2")

            Mailbox.folderName = "starred"
            compare(title.text, "Starred")
            tryCompare(list, "count", 2)
        }

        function test_clicksPick() {
            Mailbox.folderName = "all"
            Mailbox.loadDemo()
            tryCompare(list, "count", 9)
            tryVerify(() => list.itemAtIndex(2) !== null)
            Mailbox.click(list.itemAtIndex(0).messageId, false, false)
            compare(Mailbox.selectedId, list.itemAtIndex(0).messageId)
            Mailbox.click(list.itemAtIndex(2).messageId, false, true)
            compare(Mailbox.pickedCount, 3)
            Mailbox.click(list.itemAtIndex(1).messageId, true, false)
            compare(Mailbox.pickedCount, 2)
        }
    }
}
