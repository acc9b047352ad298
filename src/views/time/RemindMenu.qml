import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Time

// "Remind me if no reply": the open draft's follow-up interval.
ComboBox {
    id: menu

    readonly property var options: [
        { seconds: 0, title: "No reminder", symbol: "bell.slash" },
        { seconds: 86400, title: "Remind in 1 day", symbol: "bell" },
        { seconds: 259200, title: "Remind in 3 days", symbol: "bell" },
        { seconds: 604800, title: "Remind in 1 week", symbol: "bell" }
    ]

    model: options
    textRole: "title"
    valueRole: "seconds"
    currentIndex: Math.max(0, options.findIndex(o => o.seconds === TimedMail.draftRemind))
    onActivated: (index) => TimedMail.draftRemind = options[index].seconds
    Accessible.name: "Remind me if no reply"
    ToolTip.visible: hovered
    ToolTip.text: "Remind me if no reply in\u2026"
    hoverEnabled: true
}
