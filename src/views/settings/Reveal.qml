import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// A disclosure line: a chevron that turns down while `open`, and a title. Pressing it
// toggles `open`; the caller shows the section below from the same flag.
AbstractButton {
    id: reveal

    property string title
    property bool open: false

    padding: 0
    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: open ? "expanded" : "collapsed"
    onClicked: open = !open

    contentItem: Item {
        Row {
            id: face
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: ViewPrefs.size(10) * 1.3
                font.bold: true
                color: Look.ink
                rotation: reveal.open ? 90 : 0
                Behavior on rotation {
                    enabled: !Look.reduceMotion
                    NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: reveal.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.DemiBold
                color: Look.ink
            }
        }
    }
    background: Item {}
}
