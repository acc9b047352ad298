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

    RowLayout {
        id: line
        x: 16
        y: 12
        width: row.width - 32
        spacing: 16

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
        Item { Layout.preferredWidth: 12 }
        Item {
            id: holder
            Layout.alignment: Qt.AlignVCenter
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
