import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// A small switch tinted in ink. It works on `on`; give it a `target` object and a `key`
// (a property name) and it reads and writes that property instead. `label` is only
// spoken, never drawn.
AbstractButton {
    id: control

    property string label
    property QtObject target: null
    property string key
    property bool on: target && key !== "" ? Boolean(target[key]) : false

    // The user turned it: writes the bound property (or `on`).
    function set(value) {
        if (target && key !== "")
            target[key] = value
        else
            on = value
        switched(value)
    }
    signal switched(bool value)

    checkable: false
    padding: 0
    implicitWidth: 32
    implicitHeight: 18
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: on
    onClicked: set(!on)

    contentItem: Item {}
    background: Rectangle {
        radius: height / 2
        color: control.on ? Look.ink : Look.pill
        border.width: control.on ? 0 : 1
        border.color: Look.line
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.on ? parent.width - width - 2 : 2
            color: control.on ? Look.onInk : Look.card
            border.width: 1
            border.color: Look.line
        }
    }
}
