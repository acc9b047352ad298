import QtQuick
import QtQuick.Controls
import Tidewick.Kit

// A settings pane's scrolling page: its groups in a column, at most 680 wide, kept at
// the leading edge.
Flickable {
    id: page

    default property alias content: column.data

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 18 + 28
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    Column {
        id: column
        x: 28
        y: 18
        width: Math.max(0, Math.min(680, page.width - 56))
        spacing: 24
    }
}
