import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.List

// The panel of the tray icon: the unread count, the five newest unread inbox messages,
// and the way to write a new message or back to the window.
ApplicationWindow {
    id: panel
    objectName: "menuBarPanel"
    title: "Tidewick"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    // Wider only when the buttons need it (large text), so their titles stay whole.
    width: Math.max(320, buttons.implicitWidth)
    height: column.implicitHeight
    color: Look.card
    onActiveChanged: if (!active) hide()

    // The id of the row under the pointer, or "".
    property string hovered: ""

    // Escape puts the panel away, as it does a menu.
    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: panel.hide()
    }

    // A frameless window gets no border from the desktop: its edge is drawn here, over
    // the content, so rows and the hover fill never cover it.
    Rectangle {
        objectName: "panelEdge"
        parent: panel.contentItem
        z: 1
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        // Stronger than a hairline: it parts the panel from whatever desktop is behind.
        border.color: Look.dark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.25)
    }

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: 40
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Inbox"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(14)
                font.weight: Font.DemiBold
                color: ContrastText.primary
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "unreadCount"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: inbox.count > 0 ? inbox.count + " unread" : "All read"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(12.5)
                color: ContrastText.secondary
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Look.line
        }

        Text {
            visible: inbox.count === 0
            width: parent.width
            topPadding: 18
            bottomPadding: 18
            horizontalAlignment: Text.AlignHCenter
            text: "Nothing new"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(13)
            color: ContrastText.secondary
        }

        Column {
            x: 4
            width: parent.width - 8
            Repeater {
                model: inbox.rows
                delegate: AbstractButton {
                    id: row
                    required property var modelData
                    width: parent.width
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 7
                    bottomPadding: 7
                    hoverEnabled: true
                    Accessible.name: modelData.name + ": " + modelData.subject
                    Accessible.description: "Opens it in Tidewick"
                    onHoveredChanged: {
                        if (hovered)
                            panel.hovered = modelData.id
                        else if (panel.hovered === modelData.id)
                            panel.hovered = ""
                    }
                    onClicked: {
                        panel.hide()
                        tidewick.openMessage(modelData.id)
                    }
                    background: Rectangle {
                        radius: 9
                        color: panel.hovered === row.modelData.id ? Look.hover : "transparent"
                    }
                    contentItem: Row {
                        spacing: 10
                        Avatar {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 28
                            name: row.modelData.name
                            email: row.modelData.email
                            account: row.modelData.tint >= 0 ? Look.tint(row.modelData.tint) : "transparent"
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.availableWidth - 38
                            spacing: 1
                            Text {
                                width: parent.width
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: ViewPrefs.size(13)
                                font.weight: Font.DemiBold
                                color: ContrastText.primary
                            }
                            Text {
                                width: parent.width
                                text: row.modelData.shownSubject
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: ViewPrefs.size(12.5)
                                color: ContrastText.secondary
                            }
                        }
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: inbox.count > 0 ? 4 : 0
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Look.line
        }

        Row {
            id: buttons
            objectName: "panelButtons"
            padding: 12
            spacing: 8
            InkButton {
                anchors.verticalCenter: parent.verticalCenter
                title: "Compose"
                symbol: "square.and.pencil"
                onClicked: {
                    panel.hide()
                    tidewick.composeNew()
                }
            }
            SoftButton {
                anchors.verticalCenter: parent.verticalCenter
                title: "Open Tidewick"
                symbol: "macwindow"
                onClicked: {
                    panel.hide()
                    tidewick.openMain()
                }
            }
        }
    }
}
