import QtQuick
import QtTest
import Tidewick.Kit
import Tidewick.Model
import Tidewick.List as List
import Tidewick.Mailbox

Item {
    id: root
    width: 1200
    height: 800

    MailArea {
        id: area
        anchors.fill: parent
        list: List.ListCard { objectName: "list" }
        reader: Rectangle { objectName: "reader"; color: "white" }
        bulk: List.BulkBar {
            objectName: "bulkBar"
            picker: Component { LabelPicker {} }
        }
    }

    LabelPicker {
        id: picker
        x: 700
        y: 40
    }

    // Carries row keys the way a row dragged inside the window does.
    Rectangle {
        id: dragged
        width: 20
        height: 20
        visible: false
        Drag.keys: ["text/plain"]
        Drag.mimeData: ({ "text/plain": "" })
        Drag.hotSpot.x: 10
        Drag.hotSpot.y: 10
    }

    TestCase {
        name: "MailArea"
        when: windowShown

        function init() {
            probe.reset()
            // Motion is back on should a test that turned it off have stopped half way.
            verify(probe.reduceMotion(false))
            tryCompare(Look, "reduceMotion", false, 20000)
            picker.keys = []
            picker.labelAs = false
            tryVerify(function() { return area.list.rows.count >= 4 }, 2000, "the demo inbox has rows")
            waitForRendering(area)
        }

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
        function findAll(item, test, out) {
            if (test(item))
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                findAll(item.children[i], test, out)
            return out
        }
        function row(index) {
            area.list.list.positionViewAtIndex(index, ListView.Contain)
            const item = area.list.list.itemAtIndex(index)
            verify(item !== null, "row " + index + " is laid out")
            return item
        }
        function reader() { return find(area, "readerSlot") }
        // Drags a divider from its middle to a point of the window, in steps that stay
        // inside the window.
        function drag(handle, toX, toY) {
            const from = handle.mapToItem(root, handle.width / 2, handle.height / 2)
            mousePress(root, from.x, from.y)
            mouseMove(root, from.x + (toX - from.x) / 4, from.y + (toY - from.y) / 4)
            mouseMove(root, from.x + (toX - from.x) / 2, from.y + (toY - from.y) / 2)
            mouseMove(root, toX, toY)
            mouseRelease(root, toX, toY)
        }
        function settled() { tryVerify(function() { return !area.moving }) }

        function test_layoutsKeepTheSelection() {
            mouseClick(row(1))
            const chosen = Mailbox.selectedId
            verify(chosen !== "")
            const slot = reader()

            settled()
            compare(area.listColumn.width, 420)
            compare(slot.x, 436)
            verify(slot.visible)

            probe.layout("below")
            compare(Mailbox.selectedId, chosen)
            tryCompare(area.listColumn, "width", area.width)
            // 800 offered: 786 to split at 0.45.
            tryVerify(function() { return Math.abs(area.listColumn.height - 786 * 0.45) < 0.01 })
            tryCompare(slot, "y", area.listColumn.height + 14)

            // Without a reading pane only the list shows until a plain click opens the message.
            probe.layout("none")
            compare(Mailbox.selectedId, chosen)
            verify(!slot.visible)
            mouseClick(row(1))
            verify(area.full)
            verify(slot.visible)
            compare(area.listColumn.opacity, 0)
            compare(find(area, "backToList").title, "Back to Inbox")
            // Another layout shows the list again, the same message still chosen.
            probe.layout("right")
            verify(!area.full)
            compare(Mailbox.selectedId, chosen)
            verify(slot.visible)

            probe.layout("none")
            mouseClick(row(1))
            verify(area.full)
            mouseClick(find(area, "backToList"))
            verify(!area.full)
            compare(Mailbox.selectedId, chosen)
            // A click with Shift picks rows instead of opening one.
            mouseClick(row(2), 40, 10, Qt.LeftButton, Qt.ShiftModifier)
            verify(!area.full)
            compare(Mailbox.pickedCount, 2)
            verify(find(area, "bulkSlot").visible)
        }

        // A new reading pane springs into place: the list column passes through the widths
        // between and ends on the new one. When the desktop asks for less motion it is there
        // at once. The sender card's coming in eases instead, either way.
        function test_aNewReadingPaneSprings_data() {
            return [{ tag: "moving", reduced: false }, { tag: "less motion", reduced: true }]
        }
        function test_aNewReadingPaneSprings(data) {
            settled()
            probe.layout("right")
            settled()
            verify(probe.reduceMotion(data.reduced), "the desktop's portal answers")
            tryCompare(Look, "reduceMotion", data.reduced, 20000)
            const widths = []
            const record = function() { widths.push(area.listColumn.width) }
            area.listColumn.widthChanged.connect(record)
            probe.layout("below")
            if (data.reduced) {
                verify(!area.moving && !area.springing)
                compare(widths, [area.width])
                probe.layout("right")
                verify(!area.moving)
                compare(widths, [area.width, 420])
            } else {
                verify(area.moving && area.springing)
                settled()
                verify(!area.springing)
                compare(area.listColumn.width, area.width)
                verify(widths.some(function(w) { return w > 420 && w < area.width - 1 }), JSON.stringify(widths))
                compare(widths[widths.length - 1], area.width)
                probe.layout("right")
            }
            area.listColumn.widthChanged.disconnect(record)

            settled()
            probe.profile("dana@example.com")
            verify(area.moving && !area.springing)
            settled()
            probe.profile("")
            settled()
        }

        function test_widthDividerClampsAndIsStored() {
            const divider = area.widthDivider
            settled()
            drag(divider, root.width - 5, 300)
            compare(probe.width(), 700)
            compare(area.listColumn.width, 700)
            compare(probe.storedWidth(), 700)

            drag(divider, 5, 300)
            compare(probe.width(), 300)
            compare(probe.storedWidth(), 300)

            divider.forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(probe.width(), 320)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(probe.width(), 300)
            compare(probe.storedWidth(), 300)

            mouseDoubleClickSequence(divider, divider.width / 2, 300)
            compare(probe.width(), 0)
            compare(area.listColumn.width, 420)
        }

        // The area at the window's minimum width (978) and with the sender card open beside
        // it: the list gives up width down to 300 so the reader keeps 420, and its stored
        // width comes back when there is room again. The divider tells the width drawn.
        function test_narrowAreaKeepsTheReader() {
            settled()
            const slot = reader()
            area.anchors.fill = undefined
            area.height = root.height
            for (const [width, profile, list] of [[978, false, 420], [978, true, 300], [856, false, 420], [800, false, 364]]) {
                area.width = width
                probe.profile(profile ? "someone@example.org" : "")
                tryCompare(area.listColumn, "width", list)
                tryCompare(slot, "width", area.mainWidth - list - 16)
                compare(area.widthDivider.Accessible.description, "List " + list + " points wide")
            }
            probe.profile("")
            area.anchors.fill = root
            tryCompare(area.listColumn, "width", 420)
        }

        function test_heightDividerClampsAndIsStored() {
            probe.layout("below")
            const handle = area.split.handle
            settled()
            drag(handle, 200, root.height - 5)
            compare(probe.storedSplit(), 0.8)
            // 786 × 0.8 leaves the reader less than 200: it keeps 200.
            compare(area.split.topHeight, 786 - 200)

            drag(handle, 200, 5)
            compare(probe.storedSplit(), 0.2)
            // 786 × 0.2 is less than the list's least height.
            compare(area.split.topHeight, 160)

            handle.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(probe.storedSplit(), 0.25)
        }

        function test_dropOnALabelMovesTheRows() {
            probe.openLabels()
            const card = find(area, "labelsCard")
            tryVerify(function() { return card.item !== null && !card.item.labelsState.loading })
            let rows = []
            tryVerify(function() {
                rows = findAll(card, function(item) { return item.dropAction !== undefined && item.label && item.label.name === "Travel" }, [])
                return rows.length > 0
            })
            const target = rows[0]
            const account = target.label.id.split("|")[0]
            const id = probe.inboxMail(account, "Label_2")
            verify(id !== "")

            const at = target.mapToItem(root, target.width / 2, target.height / 2)
            dragged.Drag.mimeData = { "text/plain": id }
            dragged.x = at.x - 10
            dragged.y = at.y - 10
            dragged.Drag.active = true
            tryVerify(function() { return target.hover }, 1000, "the row lights up under the drag")
            dragged.Drag.drop()
            dragged.Drag.active = false

            verify(probe.labelsOf(id).indexOf("Label_2") >= 0)
            verify(probe.labelsOf(id).indexOf("INBOX") < 0)
            verify(probe.toast().indexOf("Travel") >= 0, probe.toast())
            tryVerify(function() { return probe.serverChanges().indexOf(id + " Label_2 INBOX") >= 0 }, 3000,
                      probe.serverChanges().join("; "))
        }

        // The bulk bar offers Move to for one account's rows, and Label as where that
        // account has labels; a choice moves every picked row.
        function test_bulkBarPickersMoveEveryPickedRow() {
            const ids = probe.pickInbox("you@gmail.com", 2)
            compare(ids.length, 2)
            const bar = find(area, "bulkBar")
            tryVerify(function() { return find(bar, "bulkMoveTo").item !== null && find(bar, "bulkLabelAs").item !== null })
            const mover = find(bar, "bulkMoveTo").item
            compare(mover.title, "Move to\u2026")
            compare(find(bar, "bulkLabelAs").item.title, "Label as\u2026")
            compare(mover.pickerState.keys.length, 2)
            settled()
            waitForRendering(area)
            mouseClick(mover)
            tryVerify(function() { return mover.popup.opened })
            tryCompare(mover.pickerState, "status", "")
            const travel = mover.pickerState.targets.filter(function(entry) { return entry.name === "Travel" })
            compare(travel.length, 1)
            mover.choose(travel[0].id)
            for (const id of ids) {
                verify(probe.labelsOf(id).indexOf("Label_2") >= 0, id)
                verify(probe.labelsOf(id).indexOf("INBOX") < 0, id)
            }

            // Rows of two accounts: no picker.
            probe.pickTwoAccounts()
            tryVerify(function() { return find(bar, "bulkMoveTo").item === null })
        }

        function test_pickerFiltersAndAppliesWithReturn() {
            const id = area.list.list.itemAtIndex(0).messageId
            picker.keys = [id]
            mouseClick(picker)
            tryVerify(function() { return picker.popup.opened })
            tryCompare(picker.pickerState, "status", "")
            const entries = find(picker.popup.contentItem, "entries")
            // The message is in the inbox: no Inbox entry, no Trash.
            const names = picker.pickerState.targets.map(function(entry) { return entry.name })
            verify(names.indexOf("Inbox") < 0 && names.indexOf("Trash") < 0, names.join())
            verify(names.indexOf("Spam") >= 0)

            const search = find(picker.popup.contentItem, "search")
            tryVerify(function() { return search.activeFocus })
            keyClick(Qt.Key_Space)
            for (const c of "TRA")
                keyClick(c)
            compare(picker.pickerState.targets.length, 1)
            compare(entries.count, 1)
            compare(picker.pickerState.targets[0].name, "Travel")

            keyClick(Qt.Key_Return)
            tryVerify(function() { return !picker.popup.opened })
            verify(probe.labelsOf(id).indexOf("Label_2") >= 0)
            tryVerify(function() { return probe.serverChanges().some(function(c) { return c.indexOf(id + " Label_2") === 0 }) },
                      3000, probe.serverChanges().join("; "))

            // The next opening shows the same search; a blank one keeps everything.
            mouseClick(picker)
            tryVerify(function() { return picker.popup.opened })
            compare(search.text, " TRA")
            search.text = "   "
            verify(picker.pickerState.targets.length >= 3)
            picker.popup.close()
        }
    }
}
