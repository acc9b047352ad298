import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings

// One row of the templates popover; filled while the pointer is over a row with an id.
AbstractButton {
    id: row

    property string rowId: ""
    property string symbol: ""
    property string title: ""
    property string hovered_: ""
    signal entered()
    signal exited()

    width: 240
    implicitHeight: 34
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    onHoveredChanged: hovered ? entered() : exited()
    Accessible.name: title

    background: Rectangle {
        radius: 8
        color: row.rowId !== "" && row.hovered_ === row.rowId ? Look.hover : "transparent"
    }
    contentItem: Row {
        spacing: 10
        leftPadding: 10
        rightPadding: 10
        MenuIconView {
            anchors.verticalCenter: parent.verticalCenter
            icon: ({ kind: "symbol", name: row.symbol })
            size: 18
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: ViewPrefs.size(13.5)
            color: ContrastText.primary
        }
    }
}
