import QtQuick
import Tidewick.Kit
import Tidewick.Main

// The column of places at the left edge: narrow (symbols, tooltips, badges) or wide
// (symbols, names, counts).
Item {
    id: rail

    property bool wide: false

    width: wide ? 196 : 68
    Behavior on width {
        enabled: !Look.reduceMotion
        NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
    }
    clip: true

    Column {
        id: placeColumn
        x: rail.wide ? 12 : 0
        width: rail.width - (rail.wide ? 24 : 0)
        spacing: 6

        Item { width: 1; height: 34 - 6 }

        // The app's mark.
        Item {
            width: parent.width
            height: 34 + 16
            Accessible.ignored: true
            Row {
                x: rail.wide ? 4 : (parent.width - 34) / 2
                spacing: 10
                Rectangle {
                    width: 34
                    height: 34
                    radius: 9
                    color: Look.ink
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "paperplane.fill"
                        size: ViewPrefs.size(15)
                        font.weight: Font.DemiBold
                        color: Look.onInk
                    }
                }
                Text {
                    visible: rail.wide
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Tidewick"
                    font.pixelSize: ViewPrefs.size(16)
                    font.weight: Font.DemiBold
                    color: ContrastText.primary
                }
            }
        }

        Repeater {
            model: Frame.places
            RailButton {
                required property var modelData
                objectName: "place-" + modelData.place
                x: rail.wide ? 0 : (placeColumn.width - width) / 2
                width: rail.wide ? placeColumn.width : 42
                wide: rail.wide
                symbol: modelData.symbol
                label: modelData.name
                help: modelData.name
                on: modelData.on
                count: modelData.count
                badge: modelData.badge
                countText: modelData.countText
                place: modelData.place
                onClicked: Frame.clickPlace(modelData.place)
            }
        }

        RailButton {
            objectName: "ask"
            visible: Frame.askButton
            x: rail.wide ? 0 : (placeColumn.width - width) / 2
            width: rail.wide ? placeColumn.width : 42
            wide: rail.wide
            symbol: "bubble.left.and.text.bubble.right"
            label: "Ask"
            help: "Ask your inbox (" + Kit.shortcut("⌘L") + ")"
            on: Frame.askOn
            onClicked: Frame.showAsk()
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        x: placeColumn.x
        width: placeColumn.width
        spacing: 6

        RailButton {
            objectName: "appearance"
            x: rail.wide ? 0 : (parent.width - width) / 2
            width: rail.wide ? parent.width : 42
            wide: rail.wide
            symbol: Frame.themeSymbol
            label: Frame.themeLabel
            title: Frame.themeName
            help: Frame.themeHelp
            hint: Frame.themeHint
            onClicked: Frame.cycleTheme()
        }
        RailButton {
            objectName: "settings"
            x: rail.wide ? 0 : (parent.width - width) / 2
            width: rail.wide ? parent.width : 42
            wide: rail.wide
            symbol: "gearshape"
            label: "Settings"
            help: "Settings (" + Kit.shortcut("⌘,") + ")"
            hint: "Opens Settings"
            onClicked: Frame.openSettings()
        }
    }
}
