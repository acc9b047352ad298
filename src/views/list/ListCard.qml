import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Model
import Tidewick.List
import Tidewick.Time as Time

// The message list of the current place: a title row, the Empty Trash question when
// asked, and the rows with the older-mail footer, an empty state or the scheduled list.
Item {
    id: card

    // View state; it lives as long as the mail area keeps the card.
    property bool unreadOnly: false
    property string clicked: ""
    property bool confirmEmpty: false
    // Set once the list has been shown, so that only later selection changes scroll.
    property bool appeared: false

    readonly property alias rows: rows
    readonly property alias list: list
    readonly property alias rowMenu: rowMenu

    function size(base) { return base * MailList.scale }

    ListRows {
        id: rows
        unreadOnly: card.unreadOnly
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- title row ----
        RowLayout {
            objectName: "listTitle"
            Layout.fillWidth: true
            Layout.minimumHeight: 50
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            spacing: 12

            AbstractButton {
                id: backButton
                objectName: "back"
                visible: MailList.showBack
                implicitWidth: 24
                implicitHeight: 24
                Accessible.name: "Back to labels"
                ToolTip.visible: hovered
                ToolTip.text: "Back to labels"
                hoverEnabled: true
                onClicked: MailList.back()
                contentItem: SymbolIcon {
                    symbol: "chevron.left"
                    size: card.size(13) * 1.3
                    font.weight: Font.DemiBold
                }
            }
            // Their widths bound, so the row lays out again as soon as the text size
            // changes: "Inbox" was once drawn over "1 unread" after a change.
            Text {
                objectName: "title"
                Layout.preferredWidth: implicitWidth
                text: MailList.title
                textFormat: Text.PlainText
                font.pixelSize: card.size(15)
                font.weight: Font.Medium
                color: ContrastText.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Pulse {
                visible: MailList.labelBusy
                size: 7
            }
            Text {
                objectName: "unreadCount"
                Layout.preferredWidth: implicitWidth
                visible: MailList.unread > 0
                text: MailList.unread + " unread"
                font.pixelSize: card.size(13)
                color: ContrastText.secondary
            }
            Item { Layout.fillWidth: true }
            SoftButton {
                visible: MailList.showEmptyTrash
                title: "Empty Trash"
                symbol: "trash.slash"
                onClicked: card.confirmEmpty = true
            }
            AbstractButton {
                id: filterButton
                objectName: "filter"
                implicitWidth: filterIcon.implicitWidth + 8
                implicitHeight: 28
                Accessible.name: "Filter"
                Accessible.description: card.unreadOnly ? "Unread only" : "All"
                onClicked: filterMenu.popup(filterButton, 0, filterButton.height)
                contentItem: SymbolIcon {
                    id: filterIcon
                    symbol: "line.3.horizontal.decrease"
                    size: card.size(15) * 1.3
                }
                Menu {
                    id: filterMenu
                    MenuItem {
                        text: "Unread only"
                        checkable: true
                        checked: card.unreadOnly
                        onTriggered: card.unreadOnly = checked
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Look.line
        }

        // ---- Empty Trash question ----
        Rectangle {
            Layout.fillWidth: true
            visible: card.confirmEmpty && MailList.inTrash
            implicitHeight: trashRow.implicitHeight + 16
            color: Look.pill
            RowLayout {
                id: trashRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    text: MailList.trashQuestion
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: card.size(13)
                    font.weight: Font.Medium
                    color: ContrastText.primary
                }
                SoftButton {
                    title: "Cancel"
                    symbol: "xmark"
                    onClicked: card.confirmEmpty = false
                }
                InkButton {
                    title: "Delete"
                    symbol: "trash"
                    onClicked: {
                        card.confirmEmpty = false
                        MailList.emptyTrash()
                    }
                }
            }
        }

        // ---- content ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The mail waiting to be sent takes the rows' place in the Scheduled folder.
            Time.ScheduledList {
                objectName: "scheduledList"
                visible: MailList.scheduledList
                anchors.fill: parent
            }

            Column {
                objectName: "emptyState"
                visible: MailList.listed && !MailList.scheduledList && rows.count === 0
                anchors.centerIn: parent
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: MailList.emptySymbol
                    size: card.size(17) * 2.4
                    color: ContrastText.secondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: MailList.emptyTitle
                    font.pixelSize: card.size(17)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                }
            }

            ListView {
                id: list
                objectName: "rows"
                anchors.fill: parent
                visible: !MailList.scheduledList && rows.count > 0
                clip: true
                model: rows
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // The footer is in view when its top is above the list's bottom edge.
                readonly property bool footerInView: footerItem !== null && MailList.showFooter && visible
                    && footerItem.y < contentY + height
                // Asked from the event loop: loading changes the rows, and with them this
                // binding's own inputs, which must not happen while it is being evaluated.
                onFooterInViewChanged: if (footerInView) Qt.callLater(MailList.loadOlder)

                delegate: Item {
                    id: slot
                    required property int index
                    required property string messageId
                    required property string rowName
                    required property string avatarName
                    required property string fromEmail
                    required property string subject
                    required property string summary
                    required property string dateText
                    required property string note
                    required property string spoken
                    required property bool unread
                    required property bool starred
                    required property bool important
                    required property bool draft
                    required property bool followUp
                    required property bool selected
                    required property int count
                    required property int tint

                    width: ListView.view.width
                    height: mailRow.implicitHeight + 1

                    MailRow {
                        id: mailRow
                        width: parent.width
                        height: implicitHeight
                        messageId: slot.messageId
                        rowName: slot.rowName
                        avatarName: slot.avatarName
                        fromEmail: slot.fromEmail
                        subject: slot.subject
                        summary: slot.summary
                        dateText: slot.dateText
                        note: slot.note
                        spoken: slot.spoken
                        unread: slot.unread
                        starred: slot.starred
                        important: slot.important
                        draft: slot.draft
                        followUp: slot.followUp
                        selected: slot.selected
                        count: slot.count
                        tint: slot.tint

                        Accessible.onPressAction: MailList.choose(slot.messageId, false)

                        Drag.dragType: Drag.Automatic
                        Drag.supportedActions: Qt.MoveAction | Qt.CopyAction
                        Drag.mimeData: ({ "text/plain": "" })

                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: function(mouse) {
                                if (mouse.button === Qt.RightButton) {
                                    rowMenu.open(slot.messageId)
                                    return
                                }
                                card.clicked = slot.messageId
                                MailList.click(slot.messageId, (mouse.modifiers & Qt.ControlModifier) !== 0,
                                               (mouse.modifiers & Qt.ShiftModifier) !== 0)
                            }
                        }
                        DragHandler {
                            id: dragger
                            target: null
                            onActiveChanged: {
                                if (active) {
                                    mailRow.Drag.mimeData = { "text/plain": MailList.dragText(slot.messageId) }
                                    mailRow.Drag.active = true
                                } else {
                                    mailRow.Drag.active = false
                                }
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Look.line
                    }
                }

                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: MailList.showFooter ? 54 : 0
                    Row {
                        visible: MailList.showFooter
                        anchors.centerIn: parent
                        spacing: 8
                        Pulse {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: MailList.loadingOlder
                            size: 7
                        }
                        Text {
                            text: MailList.loadingOlder ? "Loading older mail\u2026" : "Older mail"
                            font.pixelSize: card.size(12.5)
                            color: ContrastText.secondary
                        }
                    }
                }

                Component.onCompleted: card.appeared = true
            }
        }
    }

    RowMenu {
        id: rowMenu
    }

    // Keys, the palette and revealing a message bring the new selection into view; a
    // plain click leaves the list where it is.
    Connections {
        target: Mailbox
        function onSelectedChanged() {
            const id = Mailbox.selectedId
            if (!card.appeared || id === "" || id === card.clicked)
                return
            const at = rows.indexOf(id)
            if (at >= 0)
                list.positionViewAtIndex(at, ListView.Contain)
        }
    }
}
