import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Calendar

// The calendars to show, grouped by account, each with a check box and its colour; a
// click hides or shows its events everywhere at once.
Flickable {
    id: filters
    objectName: "calendarFilters"

    // The arguments are what the binding follows: a call alone is not.
    readonly property var groups: CalendarView.groups(CalendarView.hidden, CalendarView.revision)

    implicitWidth: 290
    implicitHeight: Math.min(440, list.implicitHeight)
    contentHeight: list.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    Column {
        id: list
        width: filters.width
        padding: 6
        spacing: 2

        Text {
            visible: filters.groups.length === 0
            leftPadding: 10
            rightPadding: 10
            topPadding: 10
            bottomPadding: 10
            text: "No calendars yet."
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(13)
            color: ContrastText.secondary
        }

        Repeater {
            model: filters.groups
            Column {
                id: group
                required property var modelData
                spacing: 2
                Text {
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 10
                    bottomPadding: 4
                    text: group.modelData.name.toUpperCase()
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(10.5)
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: ContrastText.secondary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: group.modelData.calendars
                    AbstractButton {
                        id: row
                        required property var modelData
                        objectName: "calendar-" + modelData.id
                        width: list.width - 12
                        height: 32
                        leftPadding: 10
                        rightPadding: 10
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        Accessible.name: modelData.label
                        Accessible.description: modelData.shown ? "Shown" : "Hidden"
                        Accessible.selected: modelData.shown
                        contentItem: Row {
                            spacing: 10
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: row.modelData.shown ? "checkmark.square.fill" : "square"
                                size: ViewPrefs.size(14)
                                color: row.modelData.shown ? Look.ink : ContrastText.secondary
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 9
                                height: 9
                                radius: 4.5
                                color: row.modelData.color
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                font.pixelSize: ViewPrefs.size(13.5)
                                color: ContrastText.primary
                            }
                        }
                        background: Rectangle {
                            radius: 8
                            color: row.hovered ? Look.hover : "transparent"
                        }
                        onClicked: CalendarView.toggle(modelData.id)
                    }
                }
            }
        }
    }
}
