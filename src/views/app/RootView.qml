import QtQuick
import QtQuick.Controls as Controls
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Main as Main
import Tidewick.List as List
import Tidewick.Reader as Reader
import Tidewick.Mailbox as MailArea
import Tidewick.Calendar as Calendar
import Tidewick.Ask as Ask
import Tidewick.Assist as Assist

// The main window's content: the frame of Tidewick.Main with the mail area in it, which
// lays out the list, the reader and the bulk bar by the reading-pane setting.
Main.WindowFrame {
    id: frame

    waitingControl: Component { List.ClearWaiting {} }

    MailArea.MailArea {
        objectName: "mailAreaLayout"
        parent: frame.mailArea
        anchors.fill: parent
        visible: !Main.Frame.calendar && !Ask.AskPage.shown
        list: List.ListCard {}
        // Above the Inbox: newsletters the user does not open.
        unsubscribe: Assist.UnsubscribeCard {}
        // The reader is made once the views' first frame, with the list in it, is on screen
        // (the same moment the bodies start): the list shows first. By its address, so that
        // these views compile without the web engine's types.
        reader: Loader {
            objectName: "readerLoader"
            active: Reader.Reader.bodiesStarted
            source: "ReaderPane.qml"
        }
        bulk: List.BulkBar {
            picker: Component { MailArea.LabelPicker {} }
        }
    }

    // The calendar place: the pane in the content area, its title in the header and its
    // toolbar in the pill row, made as the calendar is first shown.
    Loader {
        parent: frame.mailArea
        anchors.fill: parent
        active: Main.Frame.calendarMade
        visible: Main.Frame.calendar
        sourceComponent: Calendar.CalendarPane {}
    }
    Loader {
        parent: frame.calendarTitleSlot
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        active: Main.Frame.calendarMade
        visible: Main.Frame.calendar
        sourceComponent: Calendar.CalendarTitle {}
    }
    Loader {
        parent: frame.calendarBarSlot
        anchors.fill: parent
        active: Main.Frame.calendarMade
        visible: Main.Frame.calendar
        sourceComponent: Calendar.CalendarBar {}
    }

    // The Ask tab in place of the mail area, made anew each time it is shown.
    Loader {
        objectName: "askLoader"
        parent: frame.mailArea
        anchors.fill: parent
        active: Ask.AskPage.shown
        // By its address, as the reader: its bodies bring the web engine's types.
        source: "qrc:/Tidewick/Ask/AskView.qml"
    }
    Ask.AskWiring {}

    // An event draft outside the calendar: the editor over the whole window, above the toast.
    Calendar.FloatingEditor {}

    // The command palette, made anew at each opening.
    Loader {
        objectName: "paletteLoader"
        parent: frame.paletteSlot
        x: -width / 2
        active: Mailbox.palette
        sourceComponent: CommandPalette {}
    }

    // The daily briefing, made anew at each opening.
    Loader {
        objectName: "briefingLoader"
        parent: frame.briefingSlot
        x: -width / 2
        active: Main.Frame.briefing
        sourceComponent: Assist.BriefingView {}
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
    // The controls' tooltip is one popup shared by every window, outside their content,
    // where a change of appearance does not reach it while it shows: its colours are
    // bound to the look itself.
    function toolTipsFollowTheLook() {
        const tip = Controls.ToolTip.toolTip
        tip.palette.toolTipBase = Qt.binding(() => Look.card)
        tip.palette.toolTipText = Qt.binding(() => ContrastText.primary)
        tip.palette.shadow = Qt.binding(() => Look.shadow)
    }
    Component.onCompleted: {
        toolTipsFollowTheLook()
        answerSettingsRequest()
    }
}
