import QtQuick
import QtQuick.Controls
import Tidewick.Model
import Tidewick.Kit
import Tidewick.Reader
import Tidewick.Calendar

// The reading pane: the composer for a new message, the open conversation, or an empty
// state. Reader holds what it shows and decides; this file only lays it out.
Rectangle {
    id: card

    // Parts built elsewhere, plugged in by the window: the composer (shown while a draft
    // is open), the label picker and the snooze menu of the toolbar. Each thing that
    // needs one stays hidden until it is there.
    property Component composer: null
    property Component labelPicker: null
    property Component snoozeMenu: null
    // The assistant's card, given the open message and its body.
    property Component assistCard: null

    readonly property alias scroller: scroller
    readonly property alias toolbar: toolbar
    readonly property Item body: bodyLoader.item

    color: Look.card
    radius: 10
    border.color: Look.line
    clip: true

    Binding { target: Reader; property: "labelPickerShown"; value: card.labelPicker !== null }
    Binding { target: Reader; property: "snoozeMenuShown"; value: card.snoozeMenu !== null }

    // ---- the empty state ----
    Column {
        anchors.centerIn: parent
        visible: Reader.face === "empty"
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "envelope"
            size: ViewPrefs.size(17) * 2
            color: ContrastText.tertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No message selected"
            textFormat: Text.PlainText
            color: ContrastText.primary
            font.pixelSize: ViewPrefs.size(17)
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "j / k to move, r to reply, e to archive"
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(13)
        }
    }

    // ---- a new message ----
    Loader {
        anchors.fill: parent
        anchors.margins: 18
        active: Reader.face === "compose" && card.composer !== null
        sourceComponent: card.composer
    }

    // ---- the conversation ----
    Item {
        anchors.fill: parent
        visible: Reader.face === "conversation"

        ReaderToolbar {
            id: toolbar
            objectName: "readerToolbar"
            anchors.left: parent.left
            anchors.right: parent.right
            height: implicitHeight
            labelPicker: card.labelPicker
            snoozeMenu: card.snoozeMenu
        }
        Rectangle {
            id: divider
            anchors.top: toolbar.bottom
            width: parent.width
            height: 1
            color: Look.line
        }
        UnsubscribeBanner {
            id: banner
            objectName: "unsubscribeBanner"
            anchors.top: divider.bottom
            width: parent.width
            height: visible ? implicitHeight : 0
            visible: Reader.confirmUnsubscribe && Reader.loaded
        }

        Flickable {
            id: scroller
            anchors.top: banner.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentWidth: width
            contentHeight: column.height
            // Scrolled content stays below the toolbar and the banner.
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            // A reply just opened settles its rows after it opens: the reveal follows them
            // down to the Send row until the user scrolls.
            onContentHeightChanged: if (card.revealingReply) Qt.callLater(card.scrollToReply)
            onMovementStarted: card.revealingReply = false

            Column {
                id: column
                width: scroller.width

                // The conversation's title and its earlier messages.
                Item {
                    width: parent.width
                    visible: Reader.showTitle
                    height: visible ? title.implicitHeight + 32 : 0
                    TextEdit {
                        id: title
                        x: 26
                        y: 22
                        width: parent.width - 52
                        text: Reader.title
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: ContrastText.primary
                        font.pixelSize: ViewPrefs.size(22)
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                // Over the earlier messages when there are some, else under the header.
                AssistSlot { shown: Reader.showTitle }
                Repeater {
                    model: Reader.earlier
                    delegate: EarlierRow {
                        required property var modelData
                        objectName: "earlier-" + modelData.id
                        width: column.width
                        mail: modelData
                    }
                }

                MessageHeader {
                    id: header
                    objectName: "messageHeader"
                    x: 26
                    width: parent.width - 52
                    showSubject: !Reader.showTitle
                    topPadding: Reader.showTitle ? 12 : 22
                    bottomPadding: 16
                }

                AssistSlot { shown: !Reader.showTitle }

                Loader {
                    objectName: "suggestedReply"
                    x: 26
                    width: parent.width - 52
                    active: Reader.offersSuggestion
                    visible: active
                    height: active && item ? item.implicitHeight + (item.implicitHeight > 0 ? 14 : 0) : 0
                    sourceComponent: SuggestedReplyCard { messageId: Reader.currentId }
                }

                // Remote images held back.
                Item {
                    objectName: "remoteBanner"
                    width: parent.width
                    visible: Reader.remoteBanner
                    height: visible ? remote.implicitHeight + 6 : 0
                    Row {
                        id: remote
                        x: 26
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "photo"
                            size: ViewPrefs.size(12)
                            color: ContrastText.secondary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Remote images blocked ·"
                            textFormat: Text.PlainText
                            color: ContrastText.secondary
                            font.pixelSize: ViewPrefs.size(12)
                        }
                        LinkButton {
                            objectName: "loadImages"
                            text: "Load images"
                            onClicked: Reader.loadImages()
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u00B7"
                            color: ContrastText.secondary
                            font.pixelSize: ViewPrefs.size(12)
                        }
                        LinkButton {
                            objectName: "alwaysLoadImages"
                            text: "Always load images from this sender"
                            onClicked: Reader.alwaysLoadImages()
                        }
                    }
                }

                // "Load images" that brought none says so, rather than seem to do nothing.
                Item {
                    objectName: "imagesMissing"
                    width: parent.width
                    visible: Reader.imagesAsked && card.body !== null && card.body.coordinator !== undefined
                             && card.body.coordinator.imagesMissing
                    height: visible ? missing.implicitHeight + 6 : 0
                    Row {
                        id: missing
                        x: 26
                        width: parent.width - 52
                        spacing: 6
                        SymbolIcon {
                            id: missingIcon
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "photo"
                            size: ViewPrefs.size(12)
                            color: ContrastText.secondary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: missing.width - missingIcon.width - missing.spacing
                            text: "The images could not be loaded. Check your connection and try again later."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: ContrastText.secondary
                            font.pixelSize: ViewPrefs.size(12)
                        }
                    }
                }

                // Trackers taken out.
                Item {
                    width: parent.width
                    visible: Reader.trackers > 0
                    height: visible ? trackers.implicitHeight + 6 : 0
                    Row {
                        id: trackers
                        x: 26
                        spacing: 6
                        HoverHandler { id: trackerHover }
                        ToolTip.visible: trackerHover.hovered
                        ToolTip.text: "Invisible images that report when you open an email. Settings › Privacy turns this off."
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "eye.slash"
                            size: ViewPrefs.size(12)
                            color: ContrastText.secondary
                        }
                        Text {
                            objectName: "trackerCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: Reader.trackers + (Reader.trackers === 1 ? " tracker blocked" : " trackers blocked")
                            textFormat: Text.PlainText
                            color: ContrastText.secondary
                            font.pixelSize: ViewPrefs.size(12)
                        }
                    }
                }

                Item {
                    width: parent.width
                    visible: Reader.draftCard
                    height: visible ? draftCard.implicitHeight + 10 : 0
                    SavedDraftCard {
                        id: draftCard
                        objectName: "savedDraftCard"
                        x: 22
                        width: parent.width - 44
                    }
                }

                // The invitation the message carries, or else the dates it mentions.
                Repeater {
                    model: Reader.invitation ? [Reader.invitation] : []
                    delegate: Item {
                        required property var modelData
                        width: column.width
                        height: invite.implicitHeight + 14
                        InviteCard {
                            id: invite
                            objectName: "inviteCard"
                            x: 22
                            width: parent.width - 44
                            invitation: parent.modelData
                        }
                    }
                }
                Item {
                    width: parent.width
                    visible: Reader.moments.length > 0
                    height: visible ? dates.implicitHeight + 12 : 0
                    MomentsRow {
                        id: dates
                        objectName: "momentsRow"
                        x: 26
                        width: parent.width - 52
                        pills: Reader.moments
                        onPicked: index => Reader.addMoment(index)
                    }
                }

                Loader {
                    id: bodyLoader
                    objectName: "messageBody"
                    x: 18
                    width: parent.width - 36
                    height: Reader.bodyHeight
                    active: Reader.bodiesStarted
                    sourceComponent: MessageBody {
                        html: Reader.html
                        blockRemote: Reader.blockRemote
                        textScale: ViewPrefs.textScale
                        dark: Look.dark
                        scroller: card.scroller
                        onImplicitHeightChanged: if (implicitHeight > 0) Reader.bodyHeight = implicitHeight
                        onLinkRefused: address => Reader.linkRefused(address)
                    }
                }
                // A very long body shows its first part until asked for the rest.
                Item {
                    width: parent.width
                    visible: Reader.cut
                    height: visible ? wholeButton.implicitHeight + 16 : 0
                    SoftButton {
                        id: wholeButton
                        objectName: "showWholeButton"
                        x: 26
                        y: 8
                        title: "Show the whole message"
                        onClicked: Reader.showWhole()
                    }
                }

                Item {
                    width: parent.width
                    visible: Reader.loaded && Reader.attachments.length > 0
                    height: visible ? attachments.implicitHeight + 8 : 0
                    Attachments {
                        id: attachments
                        objectName: "attachments"
                        x: 26
                        y: 8
                        width: parent.width - 52
                        files: Reader.attachments
                    }
                }

                // The reply in progress, or the buttons that start one.
                Loader {
                    id: inlineReply
                    objectName: "reply"
                    x: 22
                    width: parent.width - 44
                    active: Reader.inlineReply && card.composer !== null
                    visible: active
                    height: active && item ? item.implicitHeight + 36 : 0
                    sourceComponent: Item {
                        implicitHeight: composerLoader.implicitHeight
                        Loader {
                            id: composerLoader
                            y: 18
                            width: parent.width
                            sourceComponent: card.composer
                        }
                    }
                }
                Item {
                    width: parent.width
                    visible: !Reader.inlineReply && (Reader.replyShown || Reader.forwardShown)
                    height: visible ? buttons.implicitHeight + 44 : 0
                    Row {
                        id: buttons
                        x: 26
                        y: 22
                        spacing: 10
                        SoftButton {
                            objectName: "replyButton"
                            visible: Reader.replyShown
                            title: "Reply"
                            symbol: "arrowshape.turn.up.left"
                            onClicked: Reader.reply(false)
                        }
                        SoftButton {
                            objectName: "replyAllButton"
                            visible: Reader.replyAllShown
                            title: "Reply All"
                            symbol: "arrowshape.turn.up.left.2"
                            onClicked: Reader.reply(true)
                        }
                        SoftButton {
                            objectName: "forwardButton"
                            visible: Reader.forwardShown
                            title: "Forward"
                            symbol: "arrowshape.turn.up.right"
                            onClicked: Reader.forward()
                        }
                    }
                }
            }
        }
    }

    // Opening a reply scrolls it into view.
    Connections {
        target: Reader
        property string lastDraft: ""
        function onChanged() {
            const id = Reader.draftId
            if (id === lastDraft)
                return
            lastDraft = id
            card.revealingReply = id !== "" && Reader.inlineReply
            if (card.revealingReply)
                Qt.callLater(card.scrollToReply)
        }
    }
    // While a reply just opened is being brought into view.
    property bool revealingReply: false
    function scrollToReply() {
        const bottom = inlineReply.y + inlineReply.height
        const target = Math.max(0, Math.min(bottom - scroller.height, scroller.contentHeight - scroller.height))
        if (Look.reduceMotion)
            scroller.contentY = target
        else
            scrollAnimation.to = target, scrollAnimation.restart()
    }
    NumberAnimation {
        id: scrollAnimation
        target: scroller
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
    }

    OriginalSheet {}

    component AssistSlot: Loader {
        property bool shown
        objectName: "assistCard"
        width: parent ? parent.width : 0
        active: shown && card.assistCard !== null && Reader.loaded
        height: active && item ? item.implicitHeight : 0
        sourceComponent: card.assistCard
        onLoaded: {
            item.messageId = Qt.binding(() => Reader.currentId)
            item.html = Qt.binding(() => Reader.html)
        }
    }

    component LinkButton: AbstractButton {
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: caption.implicitWidth
        implicitHeight: caption.implicitHeight
        contentItem: Text {
            id: caption
            text: parent.text
            textFormat: Text.PlainText
            color: Look.blue
            font.pixelSize: ViewPrefs.size(12)
        }
        background: null
    }
}
