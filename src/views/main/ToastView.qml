import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Main

// The toast: a dark capsule with the sentence and, when it can be taken back, a countdown
// ring and Undo (also Ctrl+Z while no draft is open). It times itself out.
Item {
    id: view

    implicitWidth: capsule.width
    implicitHeight: capsule.height
    width: capsule.width
    height: capsule.height

    ToastLife {
        id: life
    }

    readonly property bool shown: life.shown
    readonly property string text: life.text

    visible: opacity > 0
    opacity: life.shown ? 1 : 0
    transform: Translate {
        y: life.shown || Look.reduceMotion ? 0 : 40
        Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    }
    Behavior on opacity { NumberAnimation { duration: Look.reduceMotion ? 150 : 300 } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: life.announcement

    Rectangle {
        id: capsule
        width: content.implicitWidth + 40
        height: Math.max(44, content.implicitHeight + 16)
        radius: height / 2
        color: Look.ink

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, 0.25)
            opacity: 0.6
        }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 16

            UndoRing {
                visible: life.undoable
                anchors.verticalCenter: parent.verticalCenter
                life: life
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                text: life.text
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13.5)
                font.weight: Font.Medium
                color: Look.onInk
            }
            AbstractButton {
                objectName: "undo"
                visible: life.undoable
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                Accessible.name: "Undo"
                contentItem: Text {
                    text: "Undo"
                    font.pixelSize: ViewPrefs.size(13.5)
                    font.weight: Font.DemiBold
                    color: Look.blue
                }
                onClicked: life.undo()
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: life.undoKey
        onActivated: life.undo()
    }
}
