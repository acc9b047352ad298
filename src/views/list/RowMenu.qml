import QtQuick
import QtQuick.Controls
import Tidewick.List

// The context menu of one row: the snooze picks and Waiting On item when timed mail is
// there, then the row menu extras. Built afresh each time it opens. A menu item reads
// "&" as the mark of its access key, so a title's own "&" is doubled.
Menu {
    id: menu

    property string messageId

    function open(id) {
        messageId = id
        while (count > 0)
            takeItem(0).destroy()
        for (const entry of MailList.menuItems(id)) {
            if (entry.title === "")
                addItem(divider.createObject(null))
            else
                addItem(item.createObject(null, { text: entry.title.replace(/&/g, "&&"), key: entry.key }))
        }
        // As wide as the widest item, so the snooze picks show their times whole.
        let widest = 0
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, itemAt(i).implicitWidth)
        width = Math.max(implicitBackgroundWidth, widest + leftPadding + rightPadding)
        popup()
    }

    Component {
        id: divider
        MenuSeparator {}
    }
    Component {
        id: item
        MenuItem {
            property string key
            onTriggered: MailList.menuAction(menu.messageId, key)
        }
    }
}
