import QtQuick
import Tidewick.Kit
import Tidewick.Settings

// Draws a MenuIcon in a `size` square; an icon of kind "none" takes no room at all.
// A logo shows a grey placeholder until its domain's logo is known.
Item {
    id: view

    property var icon: null
    property real size: 16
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

    MenuLogo {
        id: lookup
        domain: view.kind === "logo" ? view.icon.name : ""
    }

    Item {
        anchors.fill: parent
        visible: view.kind === "logo"
        clip: true
        Rectangle {
            anchors.fill: parent
            objectName: "logoPlaceholder"
            visible: logo.status !== Image.Ready
            radius: 4
            color: Look.line
        }
        Image {
            id: logo
            objectName: "logo"
            anchors.fill: parent
            source: lookup.source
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
