import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Time

// A month grid for picking a day: the picked day keeps the time of `date`; days before
// today cannot be picked. The owner writes `edited`'s value back into `date`.
ColumnLayout {
    id: grid

    property date date
    // A date in the month stepped to with the arrows; unset shows the month of `date`.
    property var month: undefined
    readonly property date shown: month !== undefined ? month : date
    readonly property var days: TimedMail.monthCells(date, shown)

    signal edited(date value)

    spacing: 4
    implicitWidth: 280

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.bottomMargin: 2
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: TimedMail.monthTitle(grid.shown)
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(13.5)
            font.weight: Font.DemiBold
            color: ContrastText.primary
        }
        ArrowButton {
            objectName: "previousMonth"
            symbol: "chevron.left"
            label: "Previous month"
            implicitWidth: 28
            implicitHeight: 26
            onClicked: grid.month = TimedMail.addMonths(grid.shown, -1)
        }
        ArrowButton {
            objectName: "nextMonth"
            symbol: "chevron.right"
            label: "Next month"
            implicitWidth: 28
            implicitHeight: 26
            onClicked: grid.month = TimedMail.addMonths(grid.shown, 1)
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 7
        columnSpacing: 2
        rowSpacing: 2
        Repeater {
            model: TimedMail.weekdaySymbols()
            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 10
                Layout.preferredHeight: 20
                text: modelData
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: ViewPrefs.size(11)
                font.weight: Font.Medium
                color: ContrastText.secondary
            }
        }
        Repeater {
            objectName: "cells"
            model: grid.days
            AbstractButton {
                id: cell
                Layout.fillWidth: true
                Layout.minimumWidth: 10
                Layout.preferredHeight: 30
                enabled: !modelData.past
                opacity: modelData.past ? 0.3 : (modelData.inMonth ? 1.0 : 0.55)
                Accessible.name: modelData.name
                Accessible.selected: modelData.selected
                onClicked: grid.edited(TimedMail.pick(grid.date, modelData.day))
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        radius: 15
                        color: modelData.selected ? Look.ink : "transparent"
                        border.width: modelData.today && !modelData.selected ? 1 : 0
                        border.color: Look.line
                    }
                    Text {
                        anchors.centerIn: parent
                        text: modelData.number
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12.5)
                        font.weight: modelData.selected || modelData.today ? Font.DemiBold : Font.Normal
                        color: modelData.selected ? Look.onInk
                                                  : (modelData.inMonth ? ContrastText.primary : ContrastText.secondary)
                    }
                }
                background: Item {}
            }
        }
    }
}
