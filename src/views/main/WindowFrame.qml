import QtQuick
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Main

// The main window's one view: the rail, the header, the pills and the mail area, with the
// toast and the panels above them. It owns the window's keys while no draft is open.
FocusScope {
    id: root
    objectName: "rootView"

    // The rail is wide from a window width of 1540 on.
    readonly property bool railWide: Frame.wide(width)
    // Where the list and the reader (or the calendar, or the Ask chat) go.
    property alias mailArea: mailArea
    // Where the command palette goes: 96 px below the top, centred.
    property alias paletteSlot: paletteSlot
    property alias briefingSlot: briefingSlot
    // Where the calendar's title and toolbar go while the calendar is shown.
    readonly property Item calendarTitleSlot: header.calendarTitle
    readonly property Item calendarBarSlot: pills.calendarBar
    // The Waiting On control after the pills.
    property alias waitingControl: pills.waitingControl

    // A composer inside the mail area keeps the keys it took while its draft changes.
    focus: !Frame.draftOpen || activeFocus
    activeFocusOnTab: false

    Rectangle {
        anchors.fill: parent
        color: Look.canvas
    }

    Row {
        anchors.fill: parent

        Rail {
            id: rail
            objectName: "rail"
            wide: root.railWide
            height: parent.height
        }

        // The content panel: round on the left, square on the right, 8 px off the top and bottom.
        Item {
            id: panel
            width: parent.width - rail.width
            height: parent.height - 16
            y: 8
            clip: true

            Rectangle {
                anchors.fill: parent
                anchors.rightMargin: -20
                radius: 18
                color: Look.panel
                border.width: 1
                border.color: Look.line
            }

            Column {
                anchors.fill: parent
                anchors.margins: 1

                Header {
                    id: header
                    objectName: "header"
                    width: parent.width
                    z: 1
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Look.line
                }
                Pills {
                    id: pills
                    objectName: "pills"
                    width: parent.width
                    visible: !Frame.askShowing
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Look.line
                    visible: !Frame.askShowing
                }
                Rectangle {
                    width: parent.width
                    height: parent.height - header.height - 1 - (pills.visible ? pills.height + 1 : 0)
                    color: Look.canvas
                    // The mail area (list and reader), the calendar or the Ask chat land here.
                    Item {
                        id: mailArea
                        objectName: "mailArea"
                        anchors.fill: parent
                        anchors.margins: 16
                    }
                }
            }
        }
    }

    // Layers above the content, bottom to top.
    ToastView {
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
    }

    Overlay {
        objectName: "paletteLayer"
        shown: Mailbox.palette
        onDismissed: Mailbox.palette = false
        // The command palette sits 96 px below the top.
        Item {
            id: paletteSlot
            objectName: "palette"
            y: 96
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    Overlay {
        objectName: "shortcutsLayer"
        shown: Mailbox.shortcuts
        onDismissed: Mailbox.shortcuts = false
        ShortcutSheet {
            anchors.centerIn: parent
        }
    }

    Overlay {
        objectName: "briefingLayer"
        shown: Frame.briefing
        onDismissed: Frame.briefing = false
        // The daily briefing sits 80 px below the top.
        Item {
            id: briefingSlot
            objectName: "briefing"
            y: 80
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    Component.onCompleted: {
        Frame.applyTheme()
        Frame.watchKeys(root)
        Frame.runPreview()
        forceActiveFocus()
    }
}
