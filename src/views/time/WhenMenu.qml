import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Time

// A panel of quick-pick times, each with its time spelled out, and "Pick date & time…"
// with a month grid, a typed time and a confirm button. It never closes itself: the
// caller closes its popover when `chosen` fires.
ColumnLayout {
    id: menu

    property string title
    property var choices: []
    property string note
    property string confirm
    // View state: the row under the pointer, the unfolded picker, the custom time.
    property string hovered
    property bool picking: false
    property date custom: TimedMail.tomorrowMorning()

    signal chosen(date value)

    spacing: 2
    width: 310

    component Row: AbstractButton {
        id: row
        property string symbol
        property string title
        property string detail
        Layout.fillWidth: true
        Layout.preferredHeight: 34
        leftPadding: 10
        rightPadding: 10
        Accessible.name: detail === "" ? title : title + ", " + detail
        hoverEnabled: true
        onHoveredChanged: {
            if (hovered)
                menu.hovered = title
            else if (menu.hovered === title)
                menu.hovered = ""
        }
        contentItem: RowLayout {
            spacing: 10
            SymbolIcon { symbol: row.symbol; size: 18; color: ContrastText.primary }
            Text {
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13.5)
                color: ContrastText.primary
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            Text {
                text: row.detail
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
        }
        background: Rectangle {
            radius: 8
            color: menu.hovered === row.title ? Look.hover : "transparent"
        }
    }

    Text {
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 10
        Layout.bottomMargin: 4
        text: menu.title
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(12)
        font.weight: Font.DemiBold
        color: ContrastText.secondary
        Accessible.role: Accessible.Heading
    }
    Repeater {
        model: menu.choices
        Row {
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            objectName: "choice:" + modelData.title
            symbol: modelData.symbol
            title: modelData.title
            detail: modelData.detail
            onClicked: menu.chosen(modelData.date)
        }
    }
    Row {
        objectName: "pickCustom"
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        symbol: "calendar.badge.clock"
        title: "Pick date & time\u2026"
        onClicked: menu.picking = !menu.picking
    }
    WhenPicker {
        visible: menu.picking
        Layout.alignment: Qt.AlignHCenter
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 6
        date: menu.custom
        onDateChanged: menu.custom = date
    }
    RowLayout {
        visible: menu.picking
        Layout.fillWidth: true
        Layout.margins: 12
        Item { Layout.fillWidth: true }
        InkButton {
            objectName: "confirm"
            title: menu.confirm
            symbol: "checkmark"
            enabled: TimedMail.isFuture(menu.custom)
            opacity: enabled ? 1 : 0.45
            onClicked: menu.chosen(menu.custom)
        }
    }
    Text {
        visible: menu.note !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 6
        Layout.bottomMargin: 8
        text: menu.note
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: ViewPrefs.size(11.5)
        color: ContrastText.secondary
    }
}
