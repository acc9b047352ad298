import QtQuick
import Tidewick.Kit

// Draws a MenuIcon in a `size` square; an icon of kind "none" takes no room at all.
// A logo shows a grey placeholder until `logoSource` gives an image.
Item {
    id: view

    property var icon: null
    property real size: 16
    // The loaded logo of the icon's domain; empty until the logo cache answers.
    property url logoSource: ""
    readonly property string kind: icon ? icon.kind : "none"

    visible: kind !== "none"
    implicitWidth: visible ? size : 0
    implicitHeight: visible ? size : 0
    width: implicitWidth
    height: implicitHeight

    SymbolIcon {
        anchors.centerIn: parent
        visible: view.kind === "symbol"
        symbol: view.kind === "symbol" ? view.icon.name : ""
        size: ViewPrefs.size(view.size * 0.72)
        color: ContrastText.secondary
    }

    Item {
        anchors.fill: parent
        visible: view.kind === "logo"
        clip: true
        Rectangle {
            anchors.fill: parent
            visible: logo.status !== Image.Ready
            radius: 4
            color: Look.line
        }
        Image {
            id: logo
            anchors.fill: parent
            source: view.kind === "logo" ? view.logoSource : ""
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            asynchronous: true
        }
    }

    Rectangle {
        anchors.centerIn: parent
        visible: view.kind === "dot"
        width: 8
        height: 8
        radius: 4
        color: view.kind === "dot" ? view.icon.color : "transparent"
    }
}
