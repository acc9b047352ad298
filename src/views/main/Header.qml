import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Model
import Tidewick.Main

// The top bar: the place's title and count, the search field, the briefing button and
// the account chips; in the calendar, the calendar's title.
Item {
    id: header

    implicitHeight: 76
    height: Math.max(76, bar.implicitHeight)
    // Where the calendar's title goes (the calendar module places it).
    property alias calendarTitle: calendarTitleSlot

    // The calendar bar: "Calendar", a dot and the calendar's own title.
    RowLayout {
        visible: Frame.calendar
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 14
        Text {
            text: "Calendar"
            font.pixelSize: ViewPrefs.size(22)
            color: ContrastText.secondary
        }
        Rectangle {
            width: 5
            height: 5
            radius: 2.5
            color: ContrastText.tertiary
        }
        Item {
            id: calendarTitleSlot
            objectName: "calendarTitle"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    RowLayout {
        id: bar
        visible: !Frame.calendar
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 14

        Row {
            id: titleGroup
            spacing: 14
            Layout.alignment: Qt.AlignVCenter
            Text {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                text: Frame.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(22)
                color: Frame.askShowing ? ContrastText.primary : ContrastText.secondary
            }
            Rectangle {
                visible: Frame.countShown
                anchors.verticalCenter: parent.verticalCenter
                width: 5
                height: 5
                radius: 2.5
                color: ContrastText.tertiary
            }
            Text {
                objectName: "count"
                visible: Frame.countShown
                anchors.verticalCenter: parent.verticalCenter
                text: Frame.countText
                font.pixelSize: ViewPrefs.size(22)
                color: ContrastText.primary
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 16 }

        SearchField {
            id: search
            objectName: "search"
            // What the title, the briefing button, the two spaces and the gaps leave, their
            // widths rounded up to whole pixels as the layout rounds them.
            Layout.preferredWidth: Frame.searchFieldWidth(bar.width - Math.ceil(titleGroup.implicitWidth) - 2 * 16 - 4 * bar.spacing
                                                          - (briefingButton.visible ? Math.ceil(briefingButton.implicitWidth) + bar.spacing : 0),
                                                          chips.implicitWidth)
            Layout.preferredHeight: 38
            Layout.alignment: Qt.AlignVCenter
            z: 2
        }

        // The daily briefing's button, while a provider writes briefings.
        Loader {
            id: briefingButton
            objectName: "briefingButton"
            active: Frame.briefingButton
            visible: active
            Layout.alignment: Qt.AlignVCenter
            Component.onCompleted: setSource("qrc:/Tidewick/Kit/SoftButton.qml", {
                title: "Briefing",
                symbol: "sun.horizon"
            })
            Connections {
                target: briefingButton.item
                ignoreUnknownSignals: true
                function onClicked() { Frame.openBriefing() }
            }
            ToolTip.visible: item && item.hovered
            ToolTip.text: "What needs you today"
        }

        Item { Layout.fillWidth: true; Layout.minimumWidth: 16 }

        // The account chips: whole when they fit, else scrolled sideways.
        Flickable {
            id: chipScroll
            objectName: "chips"
            Layout.preferredWidth: chips.implicitWidth
            Layout.minimumWidth: Math.min(60, chips.implicitWidth)
            Layout.maximumWidth: chips.implicitWidth
            Layout.fillWidth: true
            Layout.preferredHeight: chips.implicitHeight + 4
            contentWidth: chips.implicitWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chips
                y: 2
                spacing: 6
                AccountChip {
                    objectName: "chip-all"
                    title: "All"
                    on: Mailbox.accountFilter === undefined || Mailbox.accountFilter === null
                        || Mailbox.accountFilter === ""
                    onActivated: Frame.chipClicked("")
                }
                Repeater {
                    model: Frame.chips
                    AccountChip {
                        required property var modelData
                        objectName: "chip-" + modelData.email
                        title: modelData.title
                        dot: Look.tint(modelData.tint)
                        on: modelData.on
                        renamable: true
                        help: modelData.help
                        onActivated: Frame.chipClicked(modelData.email)
                        onRenamed: (name) => Frame.rename(modelData.email, name)
                    }
                }
            }
        }
    }

    // A request puts the keys into the search field: the View menu's Search (Ctrl+F) and
    // others.
    Connections {
        target: Mailbox
        function onWantsSearchChanged() {
            if (Mailbox.wantsSearch) {
                search.focusField()
                Mailbox.wantsSearch = false
            }
        }
    }
}
