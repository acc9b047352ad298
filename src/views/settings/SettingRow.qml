import QtQuick
import QtQuick.Layouts
import Tidewick.Kit

// One row of a group: a title, an optional explanation that wraps, and the control at
// the right. Every row but the last ends with a hairline.
Item {
    id: row

    property string title
    property string detail
    property bool last: false
    property color titleColor: ContrastText.primary
    property color detailColor: ContrastText.secondary
    default property alias control: holder.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: line.implicitWidth + 32
    implicitHeight: line.implicitHeight + 24 + (last ? 0 : 1)

    // A wide control (a long button at a large text size) goes under the texts rather than
    // squeeze them into a narrow column beside it: beside it they keep at least 40 % of the row.
    readonly property bool stacked: holder.implicitWidth + 28 > 0.6 * line.width

    GridLayout {
        id: line
        x: 16
        y: 12
        width: row.width - 32
        columns: row.stacked ? 1 : 3
        columnSpacing: 16
        rowSpacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: ViewPrefs.size(14)
                font.weight: Font.Medium
                color: row.titleColor
            }
            Text {
                Layout.fillWidth: true
                visible: row.detail !== ""
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: ViewPrefs.size(12.5)
                color: row.detailColor
            }
        }
        // Keeps the title off the control.
        Item { visible: !row.stacked; Layout.preferredWidth: 12 }
        Item {
            id: holder
            Layout.alignment: row.stacked ? Qt.AlignLeft : Qt.AlignVCenter
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        }
    }

    Rectangle {
        visible: !row.last
        x: 16
        width: row.width - 16
        height: 1
        anchors.bottom: parent.bottom
        color: Look.line
    }
}
