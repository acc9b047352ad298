import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// The capsule button with a help text shown as its tooltip.
SoftButton {
    property string help

    hoverEnabled: true
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500
}
