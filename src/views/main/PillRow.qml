import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Main

// One candidate row of the pills in one style.
Row {
    id: row

    property int pillStyle: Pill.Full
    // Shown after the pills in Waiting On while it has rows (placed by the root).
    property Component waitingControl: null

    spacing: 10

    AbstractButton {
        objectName: "compose"
        visible: Frame.composeButton
        height: Math.max(40, implicitContentHeight)
        focusPolicy: Qt.NoFocus
        leftPadding: 18
        rightPadding: 18
        Accessible.name: "Compose"
        background: Rectangle {
            radius: height / 2
            color: Look.ink
        }
        contentItem: Row {
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "square.and.pencil"
                size: ViewPrefs.size(15)
                font.weight: Font.Medium
                color: Look.onInk
            }
            Text {
                visible: row.pillStyle !== Pill.Icons
                anchors.verticalCenter: parent.verticalCenter
                text: "Compose"
                font.pixelSize: ViewPrefs.size(15)
                font.weight: Font.Medium
                color: Look.onInk
            }
        }
        onClicked: Frame.compose()
    }

    Item {
        visible: Frame.composeButton
        width: 13
        height: 40
        Rectangle {
            anchors.centerIn: parent
            width: 1
            height: 26
            color: Look.line
        }
    }

    Repeater {
        model: Frame.pills
        Pill {
            required property var modelData
            objectName: "pill-" + modelData.key
            anchors.verticalCenter: parent.verticalCenter
            symbol: modelData.symbol
            title: modelData.title
            count: modelData.count
            countText: modelData.countText
            on: modelData.on
            pillStyle: row.pillStyle
            help: modelData.help
            label: modelData.label
            onClicked: Frame.choosePill(modelData.key)
        }
    }

    Loader {
        objectName: "waitingControl"
        anchors.verticalCenter: parent.verticalCenter
        active: Frame.clearWaiting && row.waitingControl !== null
        visible: item !== null && item.offered !== false
        sourceComponent: row.waitingControl
    }
}
