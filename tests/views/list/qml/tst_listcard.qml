import QtQuick
import QtTest
import Tidewick.Model
import Tidewick.List

Item {
    width: 1000
    height: 700

    ListCard {
        id: card
        width: 520
        height: parent.height
    }
    BulkBar {
        id: bar
        x: 520
        width: 480
        height: parent.height
        visible: Mailbox.pickedCount >= 2
    }

    // A row's summary text laid out once, with its line height given outright.
    Text {
        id: reference
        x: 530
        y: 300
        visible: false
    }

    TestCase {
        name: "ListCard"
        when: windowShown

        function init() {
            probe.reset()
            probe.textScale(1.0)
            card.unreadOnly = false
            Mailbox.search = ""
            tryVerify(function() { return card.rows.count >= 4 }, 1000, "the demo inbox has rows to pick")
            waitForRendering(card)
        }

        function row(index) {
            card.list.positionViewAtIndex(index, ListView.Contain)
            const item = card.list.itemAtIndex(index)
            verify(item !== null, "row " + index + " is laid out")
            return item
        }

        function idAt(index) { return row(index).messageId }

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_shiftAndControlClicksPickRows() {
            mouseClick(row(0))
            compare(Mailbox.selectedId, idAt(0))
            compare(Mailbox.pickedCount, 0)
            verify(!bar.visible)

            mouseClick(row(2), 40, 10, Qt.LeftButton, Qt.ShiftModifier)
            compare(Mailbox.pickedCount, 3)
            verify(bar.visible)
            compare(find(bar, "count").text, "3 selected")
            verify(row(1).selected)

            mouseClick(row(3), 40, 10, Qt.LeftButton, Qt.ControlModifier)
            compare(Mailbox.pickedCount, 4)
            mouseClick(row(1), 40, 10, Qt.LeftButton, Qt.ControlModifier)
            compare(Mailbox.pickedCount, 3)
            verify(!row(1).selected)
            compare(find(bar, "count").text, "3 selected")

            // A plain click ends the multi-selection.
            mouseClick(row(1))
            compare(Mailbox.pickedCount, 0)
            verify(!bar.visible)
        }

        function test_bulkArchiveTakesEveryPickedRowWithOneToast() {
            mouseClick(row(0))
            mouseClick(row(2), 40, 10, Qt.LeftButton, Qt.ShiftModifier)
            const picked = probe.picked()
            compare(picked.length, 3)
            mouseClick(find(bar, "archive"))
            for (const id of picked)
                verify(!probe.inInbox(id), id + " left the inbox")
            compare(probe.toast(), "Archived 3")
            compare(Mailbox.pickedCount, 0)
        }

        function test_dragCarriesPickedIdsInListOrder() {
            mouseClick(row(0))
            mouseClick(row(2), 40, 10, Qt.LeftButton, Qt.ShiftModifier)
            compare(MailList.dragText(idAt(1)), [idAt(0), idAt(1), idAt(2)].join("\n"))
            compare(MailList.dragText(idAt(3)), idAt(3))
        }

        function test_olderFooterStartsOneFetchAtATime() {
            const before = probe.olderCalls
            Mailbox.demo = false          // the footer shows outside demo mode
            card.list.positionViewAtEnd()
            tryCompare(probe, "olderCalls", before + 1)
            verify(MailList.loadingOlder)

            // Out of view and back while the fetch runs: no second fetch.
            Mailbox.search = "zzzz-no-such-mail"
            Mailbox.search = ""
            card.list.positionViewAtEnd()
            wait(50)
            compare(probe.olderCalls, before + 1)

            probe.release()
            tryCompare(MailList, "loadingOlder", false)
            Mailbox.search = "zzzz-no-such-mail"
            Mailbox.search = ""
            card.list.positionViewAtEnd()
            tryCompare(probe, "olderCalls", before + 2)
            probe.release()
            tryCompare(MailList, "loadingOlder", false)
        }

        // While the cache is read the list is blank, and rows on their way in never
        // show the empty state.
        function test_noEmptyStateWhileListing() {
            const empty = find(card, "emptyState")
            let shown = false
            const watch = function() { shown = shown || empty.visible }
            empty.visibleChanged.connect(watch)
            probe.listing()
            tryCompare(card.rows, "count", 0)
            probe.listed()
            tryVerify(function() { return card.rows.count > 0 && MailList.listed })
            empty.visibleChanged.disconnect(watch)
            verify(!shown, "no empty state while listing")
        }

        // The label a menu item draws: its text with the access-key marks taken out.
        function drawnLabel(item) {
            for (let i = 0; i < item.contentItem.children.length; ++i) {
                const child = item.contentItem.children[i]
                if (child.text !== undefined && child.truncated !== undefined)
                    return child
            }
            return null
        }

        // Every item of a row's menu shows whole, the snooze picks with their times, and
        // an "&" of a title reads as itself.
        function test_rowMenuShowsEveryItemWhole() {
            mouseClick(row(0), 40, 10, Qt.RightButton)
            const menu = card.rowMenu
            tryCompare(menu, "opened", true)
            const shown = []
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                const label = item.contentItem ? drawnLabel(item) : null
                if (!label)
                    continue // a divider
                verify(!label.truncated, item.text + " is cut")
                verify(item.width >= item.implicitWidth, item.text + " is narrower than its text")
                // A lone "&" would mark an access key and vanish; a doubled one draws "&".
                verify(item.text.replace(/&&/g, "").indexOf("&") < 0, item.text + " has an access key")
                shown.push(item.text.replace(/&&/g, "&"))
            }
            verify(shown[0].startsWith("Snooze: Later today ("), shown[0])
            verify(shown.indexOf("Snooze: Pick date & time\u2026") >= 0, shown.join(" | "))
            menu.close()
            tryCompare(menu, "visible", false)
        }

        // The buttons of a row's hover pill that exist now.
        function hoverButtons(item) {
            const out = []
            const visit = function(node) {
                if (node.label !== undefined && node.symbol !== undefined && node.activated !== undefined)
                    out.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    visit(node.children[i])
            }
            visit(item)
            return out
        }

        // The pill is there while the pointer is over its row, and its read and star
        // buttons name what a click would do to that row now.
        function test_hoverPillFollowsTheRow() {
            probe.hoverActions(true)
            const item = row(0)
            mouseMove(card, card.width / 2, 5)
            tryCompare(hoverButtons(item), "length", 0)
            mouseMove(item, item.width / 2, item.height / 2)
            tryCompare(hoverButtons(item), "length", 4)
            const labels = function() { return hoverButtons(item).map(function(b) { return b.label }) }
            const expected = function() {
                return ["Archive", "Move to Trash", item.unread ? "Mark read" : "Mark unread", item.starred ? "Unstar" : "Star"]
            }
            compare(labels(), expected())
            const starred = item.starred
            mouseClick(hoverButtons(item)[3])
            tryCompare(item, "starred", !starred)
            compare(labels(), expected())
            mouseMove(card, card.width / 2, 5)
            tryCompare(hoverButtons(item), "length", 0)
        }

        // A row's subject and snippet keep their lines evenly spaced, the elided last one
        // too, when the text size changes while the list shows, also beside the Draft mark:
        // drawn as a text laid out once at that size draws them, each line in its own band,
        // and no text of the row or of the title row drawn over another.
        function test_summaryLinesKeepTheirPlacesWhenTheTextSizeChanges_data() {
            return [{ tag: "plain row", draft: false }, { tag: "draft row", draft: true }]
        }
        function test_summaryLinesKeepTheirPlacesWhenTheTextSizeChanges(data) {
            const at = 0
            // No hover pill over the row: it lies over the row's texts by design.
            probe.hoverActions(false)
            mouseMove(card, card.width / 2, 5)
            if (data.draft) {
                probe.saveDraftFor(idAt(at))
                tryVerify(function() { return row(at).draft }, 1000, "row " + at + " shows the Draft mark")
            }
            for (const scale of [1.4, 1.0, 1.4]) {
                probe.textScale(scale)
                const summary = find(row(at), "summary")
                tryCompare(summary, "lineCount", MailList.lines)
                verify(summary.truncated, "row " + at + "'s text is cut at " + scale)
                reference.width = summary.width
                reference.font = summary.font
                reference.wrapMode = summary.wrapMode
                reference.elide = summary.elide
                reference.maximumLineCount = summary.maximumLineCount
                reference.lineHeightMode = summary.lineHeightMode
                reference.lineHeight = summary.lineHeight
                reference.color = summary.color
                reference.text = summary.text
                reference.visible = true
                waitForRendering(card)
                compare(probe.inkRows(summary), probe.inkRows(reference), "at " + scale)
                reference.visible = false
                // One run of ink per line, each inside its line's band, in order.
                const runs = probe.inkRuns(summary)
                compare(runs.length, summary.lineCount, "lines drawn apart at " + scale + ": " + JSON.stringify(runs))
                for (let i = 0; i < runs.length; ++i) {
                    verify(runs[i][0] >= i * summary.lineHeight - 1 && runs[i][1] <= (i + 1) * summary.lineHeight + 1,
                           "line " + i + " at " + JSON.stringify(runs[i]) + " leaves its band of " + summary.lineHeight + " at " + scale)
                }
                compare(probe.overlapping(row(at)), [], "at " + scale)
                compare(probe.overlapping(find(card, "listTitle")), [], "at " + scale)
            }
        }

        function test_unreadOnlyAndEmptyState() {
            const all = card.rows.count
            card.unreadOnly = true
            verify(card.rows.count > 0 && card.rows.count < all, "the demo inbox has read and unread rows")
            for (let i = 0; i < card.rows.count; ++i)
                verify(row(i).unread)
            // No unread mail in this place: the folder's empty state, no unread count.
            Mailbox.folderName = "sent"
            tryCompare(card.rows, "count", 0)
            verify(find(card, "emptyState").visible)
            compare(MailList.emptyTitle, "Nothing here")
            verify(!find(card, "unreadCount").visible)
        }
    }
}
