import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar
import Tidewick.Assist

// The morning briefing over the window: replies needed, deadlines, today's meetings and
// newsletters worth reading. AssistViews decides every section and line.
Card {
    id: panel

    width: 580
    implicitHeight: body.implicitHeight
    radius: 16

    Accessible.role: Accessible.Dialog
    Accessible.name: "Today"

    Column {
        id: body
        width: panel.width

        // ---- header ----
        Item {
            width: parent.width
            height: Math.max(56, header.implicitHeight)
            Row {
                id: header
                x: 18
                width: parent.width - 36
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "sun.horizon"
                    size: ViewPrefs.size(16)
                    color: Look.tint(1) // orange
                    Accessible.ignored: true
                }
                Text {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Today"
                    textFormat: Text.PlainText
                    color: ContrastText.primary
                    font.pixelSize: ViewPrefs.size(18)
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    id: date
                    objectName: "briefingDate"
                    anchors.verticalCenter: parent.verticalCenter
                    text: AssistViews.today
                    textFormat: Text.PlainText
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(13)
                }
                Item {
                    width: Math.max(0, header.width - 16 - title.width - date.width - refresh.width - close.width - 5 * header.spacing)
                    height: 1
                }
                HeaderButton {
                    id: refresh
                    objectName: "refreshBriefing"
                    symbol: "arrow.clockwise"
                    help: "Write the briefing again"
                    Accessible.name: "Refresh briefing"
                    enabled: !AssistViews.briefingBusy
                    onClicked: AssistViews.refreshBriefing()
                }
                HeaderButton {
                    id: close
                    objectName: "closeBriefing"
                    symbol: "xmark"
                    Accessible.name: "Close briefing"
                    onClicked: AssistViews.closeBriefing()
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Look.line
        }

        // ---- content ----
        Flickable {
            id: scroller
            width: parent.width
            height: Math.min(480, content.height + 36)
            contentWidth: width
            contentHeight: content.height + 36
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            Column {
                id: content
                x: 18
                y: 18
                width: scroller.width - 36
                spacing: 16

                WaitingLine {
                    objectName: "briefingWaiting"
                    visible: AssistViews.briefingBusy
                    text: AssistViews.briefingWaiting
                }
                Text {
                    objectName: "briefingFailure"
                    width: parent.width
                    visible: !AssistViews.briefingBusy && text !== ""
                    text: AssistViews.briefingFailure
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(13)
                }
                Section {
                    width: parent.width
                    objectName: "replies"
                    title: "Replies needed"
                    symbol: "arrowshape.turn.up.left"
                    items: AssistViews.replies
                }
                Section {
                    width: parent.width
                    objectName: "deadlines"
                    title: "Deadlines"
                    symbol: "flag"
                    items: AssistViews.deadlines
                }
                Column {
                    objectName: "meetings"
                    width: parent.width
                    spacing: 4
                    visible: AssistViews.meetingsState === "events" && AssistViews.meetings.length > 0
                    SectionTitle { title: "Meetings today"; symbol: "calendar" }
                    Repeater {
                        model: AssistViews.meetings
                        delegate: AgendaRow {
                            required property var modelData
                            width: content.width
                            row: modelData
                        }
                    }
                }
                Row {
                    objectName: "calendarNote"
                    width: parent.width
                    spacing: 10
                    visible: AssistViews.meetingsState === "ask"
                    Text {
                        id: noteText
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - show.width - 10
                        text: "Add today's meetings from the Calendar app."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: ContrastText.secondary
                        font.pixelSize: ViewPrefs.size(12.5)
                    }
                    SoftButton {
                        id: show
                        objectName: "showCalendar"
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Show"
                        symbol: "calendar"
                        onClicked: AssistViews.askCalendar()
                    }
                }
                Section {
                    width: parent.width
                    objectName: "newsletters"
                    title: "Worth reading"
                    symbol: "newspaper"
                    items: AssistViews.newsletters
                }
                Text {
                    objectName: "nothingToday"
                    visible: AssistViews.nothingToday
                    text: "Nothing needs you today."
                    textFormat: Text.PlainText
                    color: ContrastText.secondary
                    font.pixelSize: ViewPrefs.size(13.5)
                }
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: AssistViews.closeBriefing()
    }

    component HeaderButton: AbstractButton {
        id: button
        property string symbol
        property string help
        implicitWidth: 28
        implicitHeight: 28
        hoverEnabled: true
        opacity: enabled ? 1 : 0.45
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                symbol: button.symbol
                size: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
        }
        background: Rectangle {
            radius: width / 2
            color: Look.pill
        }
    }

    component SectionTitle: Row {
        id: sectionTitle
        property string title
        property string symbol
        spacing: 5
        Accessible.role: Accessible.Heading
        Accessible.name: title
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: sectionTitle.symbol
            size: ViewPrefs.size(11)
            color: ContrastText.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: sectionTitle.title.toUpperCase()
            textFormat: Text.PlainText
            color: ContrastText.secondary
            font.pixelSize: ViewPrefs.size(11)
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
        }
    }

    component Section: Column {
        id: section
        property string title
        property string symbol
        property var items: []
        spacing: 6
        visible: items.length > 0
        SectionTitle { title: section.title; symbol: section.symbol }
        Repeater {
            model: section.items
            delegate: BriefRow {
                required property var modelData
                width: section.width
                brief: modelData
            }
        }
    }
}
